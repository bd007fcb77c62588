// Drawing the sequence and particle-system elements of a layer, and the
// hooks that let the layers make and end what those elements play: a
// sequence instance per sequence element, a particle system per particle
// element made from an asset, and the systems particle tracks make.
#pragma once

struct CLayer;
struct CLayerParticleElement;
struct CLayerSequenceElement;

// A sequence element: its instance brought up to date for the frame, then
// its tracks under the element's placement (scale, rotation about the
// sequence's origin, position). Nothing without an instance or sequence.
void LayerSequence_Draw(CLayer* layer, CLayerSequenceElement* element);
// A particle element whose system exists and draws automatically, under
// the element's scale, rotation and position as the world matrix.
void LayerParticle_Draw(CLayer* layer, CLayerParticleElement* element);

// Installs the layer, sequence-builtin and particle-track hooks over the
// sequence player and the particle systems.
void Draw_InstallElementHooks();
// The sounds and game instances playing sequences reach (called by
// Draw_InstallElementHooks).
void Draw_InstallSequencePlaybackHooks();

// The particle data writer: the particles first <= index < end of the
// world into the buffer, as the data flags select; nothing for a range
// outside the particles. The buffer's position is put back.
#pragma once
#include <cstdint>

class CPhysicsWorld;
class IBuffer;

void Physics_WriteParticleData(CPhysicsWorld* world, IBuffer* buffer, uint32_t flags, int32_t first, int32_t end);

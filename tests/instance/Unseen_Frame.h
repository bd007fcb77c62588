// Frames drawn unseen: tests step many frames whose pixels no check looks
// at, and the software renderer filling the screen target for each of them
// is most of such a test's time. Between Begin (before the frame starts)
// and End (after its drawing) the device textures (colour, multisampled
// colour and depth) of the screen target and of the application surface
// are exchanged for ones of one pixel: the frame's drawing runs in full
// (every event, in order, the sizes as scripts know them), and its pixels
// fall outside the targets. The targets' own textures keep what they held
// before the frame.
#pragma once
#include <array>
#include <cstddef>
#include <utility>

#include <gtest/gtest.h>

#include "draw/GR_Surface.h"
#include "graphics/D3DTexture.h"
#include "graphics/Graphics_Batch.h"
#include "platform/Platform_Device.h"
#include "sprite/GR_Texture.h"

class UnseenFrame {
public:
    UnseenFrame() = default;
    UnseenFrame(const UnseenFrame&) = delete;
    UnseenFrame& operator=(const UnseenFrame&) = delete;

    // Before the frame starts (its render target is set at the start).
    void Begin()
    {
        End();  // a frame that failed before its end
        m_drawing = true;
        const AppSurfaceState& app = GR_Surface_App();
        D3DTexture* targets[kTargets] = {
            Graphics_GetScreenTarget(),
            GR_Surface_Exists(app.id) ? GR_Texture_GetGPUTexture(GR_Surface_GetTexture(app.id)) : nullptr};
        for (int t = 0; t < kTargets; ++t) {
            Target& target = m_targets[t];
            target.texture = targets[t] && targets[t]->device ? targets[t] : nullptr;
            if (!target.texture) continue;
            for (size_t i = 0; i < 3; ++i) {
                DeviceTexture* part = *Parts(target.texture)[i];
                if (part && !target.small[i]) {
                    DeviceTextureDesc desc = Device_TextureDesc(part);
                    desc.width = desc.height = 1;
                    ASSERT_EQ(Device_CreateTexture2D(desc, nullptr, &target.small[i]), kDeviceOk);
                }
            }
            Swap(target);
            target.swapped = true;
        }
        Graphics_ApplyRenderTargets();
    }
    // After the frame's drawing: the targets' own textures back. A target
    // whose device part was remade (or that was freed) during the frame
    // has textures of its own, or none: the old ones go.
    void End()
    {
        m_drawing = false;
        bool any = false;
        for (Target& target : m_targets) any |= target.swapped;
        if (!any) return;
        Graphics_Flush();
        const AppSurfaceState& app = GR_Surface_App();
        const D3DTexture* now[kTargets] = {
            Graphics_GetScreenTarget(),
            GR_Surface_Exists(app.id) ? GR_Texture_GetGPUTexture(GR_Surface_GetTexture(app.id)) : nullptr};
        for (int t = 0; t < kTargets; ++t) {
            Target& target = m_targets[t];
            if (!target.swapped) continue;
            target.swapped = false;
            if (now[t] == target.texture && target.texture->device == target.device) Swap(target);
            else ReleaseSmall(target);
        }
        Graphics_ApplyRenderTargets();
    }
    // Frees the small textures: before the graphics device goes.
    void Release()
    {
        End();
        for (Target& target : m_targets) ReleaseSmall(target);
    }
    // Between Begin and End.
    bool Drawing() const { return m_drawing; }

private:
    // The screen target and the application surface.
    static constexpr int kTargets = 2;
    struct Target {
        D3DTexture* texture = nullptr;
        const D3DTextureDevice* device = nullptr;  // its device part when swapped
        DeviceTexture* small[3] = {};  // while swapped, the target's own
        bool swapped = false;
    };

    // A target's colour, multisampled colour and depth textures.
    static std::array<DeviceTexture**, 3> Parts(D3DTexture* texture)
    {
        D3DTextureDevice& device = *texture->device;
        return {&device.texture, &device.multisample, &device.depth};
    }
    // Exchanges the target's textures with the small ones (those it has).
    static void Swap(Target& target)
    {
        const std::array<DeviceTexture**, 3> parts = Parts(target.texture);
        for (size_t i = 0; i < 3; ++i)
            if (*parts[i] || target.small[i]) std::swap(*parts[i], target.small[i]);
        target.device = target.texture->device;
    }
    static void ReleaseSmall(Target& target)
    {
        for (DeviceTexture*& part : target.small) {
            if (part) Device_ReleaseTexture(part);
            part = nullptr;
        }
    }

    Target m_targets[kTargets];
    bool m_drawing = false;
};

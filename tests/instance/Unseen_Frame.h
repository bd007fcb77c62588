// Frames drawn unseen: tests step many frames whose pixels no check looks
// at, and the software renderer filling the screen target for each of them
// is most of such a test's time. Between Begin (before the frame starts)
// and End (after its drawing) the screen target's device textures (colour,
// multisampled colour and depth) are exchanged for ones of one pixel: the
// frame's drawing runs in full (every event, in order, the screen's size as
// scripts know it), and its pixels fall outside the target. The screen's
// own textures keep what they held before the frame.
#pragma once
#include <array>
#include <cstddef>
#include <utility>

#include <gtest/gtest.h>

#include "graphics/D3DTexture.h"
#include "graphics/Graphics_Batch.h"
#include "platform/Platform_Device.h"

class UnseenFrame {
public:
    UnseenFrame() = default;
    UnseenFrame(const UnseenFrame&) = delete;
    UnseenFrame& operator=(const UnseenFrame&) = delete;

    // Before the frame starts (its render target is set at the start).
    void Begin()
    {
        End();  // a frame that failed before its end
        D3DTexture* screen = Graphics_GetScreenTarget();
        ASSERT_TRUE(screen && screen->device);
        for (size_t i = 0; i < 3; ++i) {
            DeviceTexture* part = *Parts()[i];
            if (part && !m_small[i]) {
                DeviceTextureDesc desc = Device_TextureDesc(part);
                desc.width = desc.height = 1;
                ASSERT_EQ(Device_CreateTexture2D(desc, nullptr, &m_small[i]), kDeviceOk);
            }
        }
        Swap();
    }
    // After the frame's drawing: the screen's own textures back. A screen
    // target whose device part was remade during the frame has textures of
    // its own; the old ones go.
    void End()
    {
        if (!m_swapped) return;
        Graphics_Flush();
        const D3DTexture* screen = Graphics_GetScreenTarget();
        if (screen && screen->device == m_swappedDevice) {
            Swap();
            return;
        }
        ReleaseSmall();
        m_swapped = false;
        Graphics_ApplyRenderTargets();
    }
    // Frees the small textures: before the graphics device goes.
    void Release()
    {
        End();
        ReleaseSmall();
    }
    bool Drawing() const { return m_swapped; }

private:
    static std::array<DeviceTexture**, 3> Parts()
    {
        D3DTextureDevice& device = *Graphics_GetScreenTarget()->device;
        return {&device.texture, &device.multisample, &device.depth};
    }
    // Exchanges the screen's textures with the small ones (those it has)
    // and binds the current targets anew.
    void Swap()
    {
        for (size_t i = 0; i < 3; ++i)
            if (*Parts()[i] || m_small[i]) std::swap(*Parts()[i], m_small[i]);
        m_swapped = !m_swapped;
        m_swappedDevice = Graphics_GetScreenTarget()->device;
        Graphics_ApplyRenderTargets();
    }
    void ReleaseSmall()
    {
        for (DeviceTexture*& part : m_small) {
            if (part) Device_ReleaseTexture(part);
            part = nullptr;
        }
    }

    bool m_swapped = false;  // the screen draws into the small textures; its own are in m_small
    const D3DTextureDevice* m_swappedDevice = nullptr;
    DeviceTexture* m_small[3] = {};
};

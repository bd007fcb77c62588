// The device side of game shaders: creation from two reflected stage
// blocks, uniform writes into CPU shadows uploaded once per draw, input
// layouts cached per vertex format, release and re-creation around a lost
// device (the shadows and the reflections stay, so values survive).
#include <strings.h>

#include <algorithm>
#include <cstring>

#include "graphics/Graphics_Device.h"
#include "graphics/Shader.h"
#include "graphics/VertexFormat.h"
#include "host/Console.h"
#include "platform/Platform_Device.h"

namespace {

// Keeps the device objects of game shaders and the CPU copies of their uniforms.
// DeviceShader_Create compiles and links a pair, builds its lookup tables and returns its index
// here; WriteUniform then changes a shadow and marks it dirty, and BindConstantBuffers uploads it
// before a draw. Around a lost device, DeviceShaders_ReleaseAll drops the device objects and
// DeviceShaders_RecreateAll rebuilds them from the kept reflections. Entries keep their positions
// until DeviceShaders_Clear, so indices held elsewhere survive a lost device.
std::vector<std::unique_ptr<DeviceShader>> g_deviceShaders;

// The slots point into the names held by r, so r must outlive the result and keep its buffers
// unchanged.
std::vector<DeviceBlockSlot> Blocks(const ShaderReflection& r)
{
    std::vector<DeviceBlockSlot> out;
    for (const ShaderReflectBuffer& b : r.buffers) out.push_back({b.name.c_str(), b.slot});
    return out;
}

void LogCompile(const char* stage, const std::string& log)
{
    if (!log.empty()) DebugConsole.Output("%s shader compile log:\n%s\n", stage, log.c_str());
}

// Both stages from the kept sources; -1 or -2 as DeviceShader_Create.
int32_t MakeStages(DeviceShader* ds)
{
    // The vertex stage is checked and compiled first, which lets the return value tell a vertex
    // failure (-1) from a pixel or link failure (-2). On failure a stage may already exist; the
    // callers clean up with ReleaseStages.
    if (ds->vertex.marker != kShaderGlslMarker) return -1;
    std::string log;
    std::vector<DeviceBlockSlot> vb = Blocks(ds->vertex), pb = Blocks(ds->pixel);
    if (Device_CreateVertexShader(ds->vertex.bytecode.c_str(), vb.data(), int(vb.size()), &ds->vs, &log, true) !=
        kDeviceOk) {
        LogCompile("Vertex", log);
        return -1;
    }
    if (ds->pixel.marker != kShaderGlslMarker) return -2;
    // Sampler uniforms belong to the program: both stages' go with the pair.
    std::vector<DeviceSamplerSlot> samplers;
    for (const ShaderReflectSampler& s : ds->vertex.samplers) samplers.push_back({s.name.c_str(), s.slot});
    for (const ShaderReflectSampler& s : ds->pixel.samplers) samplers.push_back({s.name.c_str(), s.slot});
    log.clear();
    if (Device_CreatePixelShader(ds->pixel.bytecode.c_str(), pb.data(), int(pb.size()), samplers.data(),
                                 int(samplers.size()), &ds->ps, &log) != kDeviceOk) {
        LogCompile("Fragment", log);
        return -2;
    }
    log.clear();
    // Linking here brings a mismatch between the stages to light at creation rather than at the
    // first draw.
    if (Device_LinkShaders(ds->vs, ds->ps, &log) != kDeviceOk) {
        LogCompile("Program link", log);
        return -2;
    }
    return 0;
}

void ReleaseStages(DeviceShader* ds)
{
    Device_ReleaseVertexShader(ds->vs);
    Device_ReleasePixelShader(ds->ps);
    // Null stages are how DeviceShaders_RecreateAll recognises an entry that needs rebuilding.
    ds->vs = nullptr;
    ds->ps = nullptr;
}

// Steps that follow the stages: device buffers, samplers, uniforms, inputs.
void BuildTables(DeviceShader* ds)
{
    for (ShaderConstantBuffer& b : ds->buffers) {
        b.buffer = nullptr;
        if (b.size > 0) {
            // Device blocks are whole std140 registers.
            const int64_t bytes = (int64_t(b.size) + 15) / 16 * 16;
            // The shadow only grows, with zeros, so values written before a device loss are kept.
            if (int64_t(b.shadow.size()) < bytes) b.shadow.resize(size_t(bytes), 0);
            GRAPHICS_CHECK(Device_CreateConstantBuffer(bytes, &b.buffer), "GR_D3D_Device->CreateBuffer");
        }
        // A new device buffer does not hold the shadow's values yet; the flag makes the next bind
        // upload them.
        b.dirty = true;
    }
    ds->samplers.clear();
    for (const ShaderReflectSampler& s : ds->vertex.samplers) ds->samplers.push_back({s.name, s.slot, 0});
    for (const ShaderReflectSampler& s : ds->pixel.samplers) ds->samplers.push_back({s.name, s.slot, 1});
    ds->uniforms.clear();
    const int32_t vertexBuffers = int32_t(ds->vertex.buffers.size());
    const int32_t total = int32_t(ds->buffers.size());
    for (int stage = 0; stage < 2; ++stage) {
        for (const ShaderReflectVariable& v : (stage == 0 ? ds->vertex : ds->pixel).variables) {
            // Reflection numbers buffers per stage, while ds->buffers holds the vertex stage's
            // first. With 2 vertex buffers, pixel buffer 0 becomes index 2.
            const int64_t buffer = int64_t(v.buffer) + (stage == 1 ? vertexBuffers : 0);
            if (buffer < 0 || buffer >= total) {
                DebugConsole.Output("Shader uniform %s names no constant buffer; dropped\n", v.name.c_str());
                continue;
            }
            const int64_t end = int64_t(v.offset) + int64_t(v.size);
            // WriteUniform relies on this check: it adds offset and size to the shadow pointer
            // without testing them against the buffer again.
            if (v.offset < 0 || v.size < 0 || end > ds->buffers[size_t(buffer)].size) {
                DebugConsole.Output("Shader uniform %s lies outside its constant buffer; dropped\n", v.name.c_str());
                continue;
            }
            // A uniform's handle is its position in this list. A rebuild walks the same reflection
            // with the same checks, so handles stay valid after the device is re-created.
            ds->uniforms.push_back({v.name, int32_t(buffer), v.offset, v.size, v.kind, v.columns, v.rows, v.elements});
        }
    }
    ds->inputs.clear();
    for (const ShaderReflectInput& in : ds->vertex.inputs) {
        // Usage 4 stands when no semantic name matches. Names are compared without regard to case.
        int32_t usage = 4;
        for (int u = 1; u <= 12; ++u)
            if (strcasecmp(in.semantic.c_str(), VertexFormat_SemanticName(u)) == 0) usage = u;
        ds->inputs.push_back({usage, in.index});
    }
}

}  // namespace

int32_t DeviceShader_Create(const ShaderReflection& vertex, const ShaderReflection& pixel)
{
    auto ds = std::make_unique<DeviceShader>();
    ds->vertex = vertex;
    ds->pixel = pixel;
    for (int stage = 0; stage < 2; ++stage) {
        for (const ShaderReflectBuffer& b : (stage == 0 ? vertex : pixel).buffers) {
            ShaderConstantBuffer cb;
            cb.slot = b.slot;
            cb.size = b.size;
            cb.stage = stage;
            // Uniforms that are never set read as zero.
            cb.shadow.assign(size_t(b.size), 0);
            ds->buffers.push_back(std::move(cb));
        }
    }
    // Without a device nothing is stored and the caller gets the same -1 as for a refused vertex
    // stage.
    if (!Device_Exists()) return -1;
    const int32_t made = MakeStages(ds.get());
    if (made < 0) {
        // DeviceShader holds its stages as raw pointers, so they must be released before ds is
        // destroyed.
        ReleaseStages(ds.get());
        return made;
    }
    BuildTables(ds.get());
    g_deviceShaders.push_back(std::move(ds));
    return int32_t(g_deviceShaders.size() - 1);
}

DeviceShader* DeviceShader_Get(int32_t index)
{
    // Out-of-range indices, negative ones included, give null. The entries are held by pointer, so
    // the address stays good when the list grows, until DeviceShaders_Clear.
    return index >= 0 && size_t(index) < g_deviceShaders.size() ? g_deviceShaders[size_t(index)].get() : nullptr;
}

void DeviceShaders_ReleaseAll()
{
    for (auto& ds : g_deviceShaders) {
        ReleaseStages(ds.get());
        for (ShaderConstantBuffer& b : ds->buffers) {
            Device_ReleaseBuffer(b.buffer);
            b.buffer = nullptr;
        }
        // With the uniform list empty, WriteUniform refuses every handle until the shader is
        // rebuilt. The shadows are left alone.
        ds->samplers.clear();
        ds->uniforms.clear();
        ds->inputs.clear();
        for (auto& [format, layout] : ds->layouts) Device_ReleaseInputLayout(layout);
        ds->layouts.clear();
        // lastLayout indexes layouts, so it has to be reset with it; otherwise GetInputLayout
        // would read from an empty list.
        ds->lastLayout = -1;
    }
}

void DeviceShaders_RecreateAll()
{
    for (auto& ds : g_deviceShaders) {
        // An entry that still has a stage was not released, and rebuilding it would lose its live
        // objects.
        if (ds->vs || ds->ps) continue;
        if (MakeStages(ds.get()) < 0) {
            // A shader that fails keeps its place with null stages, so other indices do not shift
            // and a later call tries it again.
            ReleaseStages(ds.get());
            continue;
        }
        BuildTables(ds.get());
    }
}

void DeviceShaders_Clear()
{
    // The release must come first: dropping the entries does not free the device objects behind
    // their raw pointers.
    DeviceShaders_ReleaseAll();
    g_deviceShaders.clear();
}

bool DeviceShader::WriteUniform(int32_t handle, const void* data, int64_t bytes, bool transposeMatrices)
{
    if (handle < 0 || size_t(handle) >= uniforms.size() || bytes <= 0) return false;
    const ShaderUniform& u = uniforms[size_t(handle)];
    ShaderConstantBuffer& b = buffers[size_t(u.buffer)];
    uint8_t* dest = b.shadow.data() + u.offset;
    const auto* src = static_cast<const uint8_t*>(data);
    const int64_t size = u.size;
    // In std140 each element of a scalar or short vector array takes a full 16-byte register,
    // while the caller's data is tightly packed. Such arrays are spread out element by element.
    if (u.columns != 4 && u.elements != 0 && u.rows == 1) {
        const int64_t p = 4 * int64_t(u.columns);
        const int64_t n = p > 0 ? bytes / p : 0;
        if (n < 1) {
            DebugConsole.Output("Trying to set too little data for shader uniform %s...\n", u.name.c_str());
            return false;
        }
        // The last element needs just its own p bytes, not a whole register. Three floats (p = 4,
        // n = 3) end at 16 * 3 - 16 + 4 = 36, so a uniform of 36 bytes accepts them.
        if (16 * n - 16 + p > size) {
            DebugConsole.Output("Trying to set too much data for shader uniform %s...\n", u.name.c_str());
            return false;
        }
        for (int64_t i = 0; i < n; ++i) std::memcpy(dest + 16 * i, src + p * i, size_t(p));
        // A trailing part of an element starts the next register, never
        // passing the uniform's end.
        const int64_t rest = std::min(bytes - n * p, size - 16 * n);
        if (rest > 0) std::memcpy(dest + 16 * n, src + n * p, size_t(rest));
    } else if (transposeMatrices && u.columns == 4 && u.rows == 4 && u.kind == 5) {
        // Only whole 64-byte matrices are written: 100 bytes count as one, and matrices beyond the
        // uniform's size are dropped.
        const int64_t count = std::min(bytes / 64, size / 64);
        if (count < 1) return false;
        for (int64_t m = 0; m < count; ++m) {
            float in[16], out[16];
            std::memcpy(in, src + 64 * m, 64);
            for (int i = 0; i < 4; ++i)
                for (int j = 0; j < 4; ++j) out[4 * i + j] = in[i + 4 * j];
            std::memcpy(dest + 64 * m, out, 64);
        }
    } else if (bytes == 16 && size >= 16) {
        std::memcpy(dest, src, 16);  // the common vec4: a fixed-size copy
    } else {
        // Surplus data is cut to the uniform's size here without a message, whereas a padded array
        // with too many elements is refused.
        std::memcpy(dest, src, size_t(std::min(bytes, size)));
    }
    // The device buffer is untouched until BindConstantBuffers, so several writes before a draw
    // cost one upload.
    b.dirty = true;
    return true;
}

void DeviceShader::BindConstantBuffers()
{
    for (ShaderConstantBuffer& b : buffers) {
        if (b.dirty && b.buffer) {
            Device_UpdateBuffer(b.buffer, b.shadow.data(), int64_t(b.shadow.size()));
            b.dirty = false;
        }
        // Binding is repeated even for clean buffers, since another shader may have used the same
        // slots in between.
        if (b.stage == 0) Device_SetVSConstantBuffer(b.slot, b.buffer);
        else Device_SetPSConstantBuffer(b.slot, b.buffer);
    }
}

DeviceInputLayout* DeviceShader::GetInputLayout(int32_t format)
{
    // Consecutive draws mostly share a format, so the last layout is tried before the search.
    if (lastLayout >= 0 && layouts[size_t(lastLayout)].first == format) return layouts[size_t(lastLayout)].second;
    for (size_t i = 0; i < layouts.size(); ++i) {
        if (layouts[i].first == format) {
            lastLayout = int(i);
            return layouts[i].second;
        }
    }
    std::vector<DeviceInputElement> elements;
    for (const ShaderInput& in : inputs) {
        const char* semantic = VertexFormat_SemanticName(in.usage);
        // Script-defined formats carry their own element list; an input takes the first element
        // with the same usage and index. Inputs without a match are left out.
        if (format & kVertexFormatScriptBit) {
            VertexFormat* f = VertexFormat_Get(format);
            if (!f) continue;
            for (const VertexElementDesc& d : f->descs) {
                if (d.usage == in.usage && d.semanticIndex == in.index) {
                    elements.push_back({semantic, in.index, VertexFormat_DeviceElementFormat(d.type), d.offset});
                    break;
                }
            }
            continue;
        }
        int offset = -1;
        DeviceElementFormat type = DeviceElementFormat::Float3;
        // The built-in formats are numbered by their vertex size in bytes: in 24, a Float2 at 0,
        // four bytes at 8 and a Float3 at 12 end at 24. Offsets and types here must match the
        // vertices as they are written.
        if (format == 16) {
            if (in.usage == 1) offset = 0;
            if (in.usage == 2) offset = 12, type = DeviceElementFormat::UNorm4x8;
        } else if (format == 24) {
            if (in.usage == 4) offset = 0, type = DeviceElementFormat::Float2;
            if (in.usage == 2) offset = 8, type = DeviceElementFormat::UNorm4x8;
            if (in.usage == 1) offset = 12;
        } else if (format == 36) {
            if (in.usage == 1) offset = 0;
            if (in.usage == 3) offset = 12;
            if (in.usage == 2) offset = 24, type = DeviceElementFormat::UNorm4x8;
            if (in.usage == 4) offset = 28, type = DeviceElementFormat::Float2;
        }
        // An offset still at -1 means the format has no data for this input, so no element is
        // added.
        if (offset >= 0) elements.push_back({semantic, in.index, type, offset});
    }
    DeviceInputLayout* layout = nullptr;
    if (!elements.empty() &&
        Device_CreateInputLayout(elements.data(), int(elements.size()), vs, &layout) != kDeviceOk) {
        DebugConsole.Output("Could not generate input layout (is there a mismatch between your shader and vertex "
                            "format?)\n");
        layout = nullptr;
    }
    // A null layout is cached as well, so a format that does not fit is tried and reported once
    // rather than at every draw.
    layouts.emplace_back(format, layout);
    lastLayout = int(layouts.size() - 1);
    return layout;
}

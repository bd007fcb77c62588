// The engine's own mixing layer with the OpenAL 1.1 interface: the context,
// sources, buffers, the output device frame and the mixer's entry points.
//
// Locks and threads. The context lock "ALC" (re-entrant) guards the source
// and buffer lists and every source, buffer and listener field; every al*
// call on sources, buffers or the listener holds it for its whole run, and
// the mixer holds it for a whole block. The audio lock (Audio_Lock) is
// always taken before "ALC". The current-context pointer is read without a
// lock: it is stored once the context is complete and cleared only after
// the device, and with it the mixing thread, is gone.
//
// Sample data: a buffer refers to the caller's bytes without copying them
// (unless it owns them), so they must stay valid while any source can play
// the buffer. Deleting a buffer that a source holds or has queued fails.
#pragma once
#include <atomic>
#include <cstdint>

// Errors.
constexpr int32_t AL_NO_ERROR = 0;
constexpr int32_t AL_INVALID_NAME = 0xA001;
constexpr int32_t AL_INVALID_ENUM = 0xA002;
constexpr int32_t AL_INVALID_VALUE = 0xA003;
constexpr int32_t AL_INVALID_OPERATION = 0xA004;

// Source properties.
constexpr int32_t AL_SOURCE_RELATIVE = 0x202;
constexpr int32_t AL_CONE_INNER_ANGLE = 0x1001;
constexpr int32_t AL_CONE_OUTER_ANGLE = 0x1002;
constexpr int32_t AL_PITCH = 0x1003;
constexpr int32_t AL_POSITION = 0x1004;
constexpr int32_t AL_DIRECTION = 0x1005;
constexpr int32_t AL_VELOCITY = 0x1006;
constexpr int32_t AL_LOOPING = 0x1007;
constexpr int32_t AL_BUFFER = 0x1009;
constexpr int32_t AL_GAIN = 0x100A;
constexpr int32_t AL_MIN_GAIN = 0x100D;
constexpr int32_t AL_MAX_GAIN = 0x100E;
constexpr int32_t AL_ORIENTATION = 0x100F;
constexpr int32_t AL_SOURCE_STATE = 0x1010;
constexpr int32_t AL_INITIAL = 0x1011;
constexpr int32_t AL_PLAYING = 0x1012;
constexpr int32_t AL_PAUSED = 0x1013;
constexpr int32_t AL_STOPPED = 0x1014;
constexpr int32_t AL_BUFFERS_QUEUED = 0x1015;
constexpr int32_t AL_BUFFERS_PROCESSED = 0x1016;
constexpr int32_t AL_SEC_LOOP_START = 0x1018;
constexpr int32_t AL_SEC_LOOP_END = 0x1019;
constexpr int32_t AL_REFERENCE_DISTANCE = 0x1020;
constexpr int32_t AL_ROLLOFF_FACTOR = 0x1021;
constexpr int32_t AL_CONE_OUTER_GAIN = 0x1022;
constexpr int32_t AL_MAX_DISTANCE = 0x1023;
constexpr int32_t AL_SEC_OFFSET = 0x1024;
constexpr int32_t AL_SAMPLE_OFFSET = 0x1025;
constexpr int32_t AL_BYTE_OFFSET = 0x1026;
constexpr int32_t AL_SOURCE_TYPE = 0x1027;
constexpr int32_t AL_UNDETERMINED = 0x1030;
constexpr int32_t AL_DOPPLER_FACTOR = 0xC000;
constexpr int32_t AL_DISTANCE_MODEL = 0xD000;
constexpr int32_t AL_DIRECT_OUTPUT = 0xE000;

// Distance models.
constexpr int32_t AL_NONE = 0;
constexpr int32_t AL_INVERSE_DISTANCE = 0xD001;
constexpr int32_t AL_INVERSE_DISTANCE_CLAMPED = 0xD002;
constexpr int32_t AL_LINEAR_DISTANCE = 0xD003;
constexpr int32_t AL_LINEAR_DISTANCE_CLAMPED = 0xD004;
constexpr int32_t AL_EXPONENT_DISTANCE = 0xD005;
constexpr int32_t AL_EXPONENT_DISTANCE_CLAMPED = 0xD006;
constexpr int32_t AL_INVERSE_DISTANCE_FADED = 0xD007;
constexpr int32_t AL_EXPONENT_DISTANCE_FADED = 0xD008;

// Buffer properties.
constexpr int32_t AL_FREQUENCY = 0x2001;
constexpr int32_t AL_BITS = 0x2002;
constexpr int32_t AL_CHANNELS = 0x2003;
constexpr int32_t AL_SIZE = 0x2004;

// Formats.
constexpr int32_t AL_FORMAT_MONO8 = 0x1100;
constexpr int32_t AL_FORMAT_MONO16 = 0x1101;
constexpr int32_t AL_FORMAT_STEREO8 = 0x1102;
constexpr int32_t AL_FORMAT_STEREO16 = 0x1103;
constexpr int32_t AL_FORMAT_QUAD8 = 0x1204;
constexpr int32_t AL_FORMAT_QUAD16 = 0x1205;
constexpr int32_t AL_FORMAT_QUAD32 = 0x1206;
constexpr int32_t AL_FORMAT_REAR8 = 0x1207;
constexpr int32_t AL_FORMAT_REAR32 = 0x1209;
constexpr int32_t AL_FORMAT_51CHN8 = 0x120A;
constexpr int32_t AL_FORMAT_51CHN16 = 0x120B;
constexpr int32_t AL_FORMAT_51CHN32 = 0x120C;
constexpr int32_t AL_FORMAT_61CHN8 = 0x120D;
constexpr int32_t AL_FORMAT_61CHN16 = 0x120E;
constexpr int32_t AL_FORMAT_61CHN32 = 0x120F;
constexpr int32_t AL_FORMAT_71CHN8 = 0x1210;
constexpr int32_t AL_FORMAT_71CHN16 = 0x1211;
constexpr int32_t AL_FORMAT_71CHN32 = 0x1212;
constexpr int32_t AL_FORMAT_QUAD8_LOKI = 0x10004;
constexpr int32_t AL_FORMAT_QUAD16_LOKI = 0x10005;
constexpr int32_t AL_FORMAT_MONO_FLOAT32 = 0x10010;
constexpr int32_t AL_FORMAT_STEREO_FLOAT32 = 0x10011;
constexpr int32_t AL_FORMAT_MONO_DOUBLE_EXT = 0x10012;
constexpr int32_t AL_FORMAT_STEREO_DOUBLE_EXT = 0x10013;

constexpr int32_t ALC_CAPTURE_SAMPLES = 0x312;

// Bytes per sample of one channel and channels per frame; 0 for unknown.
int BytesFromFormat(int32_t format);
int ChannelsFromFormat(int32_t format);

enum SpeakerChannel : int32_t {
    FrontLeft = 0,
    FrontRight,
    FrontCenter,
    LFE,
    BackLeft,
    BackRight,
    BackCenter,
    SideLeft,
    SideRight,
    kSpeakerChannels
};

constexpr int kPanningEntries = 512;

// One source's parameters for one block: a gain per output channel in the
// device's output order, then the doppler pitch factor.
struct MixParams {
    float gains[kSpeakerChannels] = {};
    float pitchFactor = 0.0f;
};

class AudioBus;

struct ALbuffer {
    ALbuffer* next = nullptr;
    ALbuffer* prev = nullptr;
    ALbuffer* queueNext = nullptr;
    ALbuffer* queuePrev = nullptr;
    const uint8_t* data = nullptr;
    uint32_t size = 0;
    int32_t format = 0;
    int32_t frequency = 0;
    uint32_t loopStart = 0;
    uint32_t loopEnd = 0;
    uint32_t frameCount = 0;
    uint32_t flags = 0;  // bit 0: owns data
    uint32_t name = 0;
    char* label = nullptr;
};

struct ALsource {
    ALsource* next = nullptr;
    ALsource* prev = nullptr;
    ALbuffer* queueHead = nullptr;
    ALbuffer* queueTail = nullptr;
    uint32_t buffersQueued = 0;
    uint32_t buffersProcessed = 0;
    uint32_t listenerMask = 1;
    uint32_t name = 0;
    int32_t state = AL_INITIAL;
    bool justStarted = false;
    bool directOutput = false;
    MixParams previous;  // the gains of the last mixed block
    int64_t playTime = 0;
    int32_t framesMixed = 0;
    float pitch = 1.0f;
    float currentGain = 1.0f;
    float gain = 1.0f;
    float coneOuterGain = 0.0f;
    float minGain = 0.0f;
    float maxGain = 1.0f;
    float coneInnerAngle = 360.0f;
    float coneOuterAngle = 360.0f;
    float referenceDistance = 1.0f;
    float maxDistance = 3.402823466e38f;
    float rolloffFactor = 1.0f;
    float position[3] = {};
    float velocity[3] = {};
    float direction[3] = {};
    uint8_t sourceRelative = 0;
    uint8_t looping = 0;
    int32_t distanceModel = AL_INVERSE_DISTANCE_CLAMPED;
    uint32_t playPosition = 0;
    uint32_t fraction = 0;
    float dopplerFactor = 1.0f;
    ALbuffer* currentBuffer = nullptr;
    int32_t sourceType = AL_UNDETERMINED;
    float pitchFactor = 0.0f;
    AudioBus* bus = nullptr;
};

// Frames on the output side of one device block as the audio window sees
// them (a copy, see ALC_CopyMixLog).
struct MixLogEntry {
    const void* output = nullptr;
    int32_t frames = 0;
    int32_t channels = 0;
    int32_t bytesPerSample = 0;
};

// Base of every output device. The format, frequency, channel count, order
// and panning table are written before the mixing thread starts and only
// read while it runs.
class ALCdevice_struct {
public:
    ALCdevice_struct() = default;
    virtual ~ALCdevice_struct() = default;
    ALCdevice_struct(const ALCdevice_struct&) = delete;
    ALCdevice_struct& operator=(const ALCdevice_struct&) = delete;

    virtual void SetOutputOrder();
    // Each reports failure through the layer's last error.
    virtual void OpenOutput(const char* name);
    virtual void StopOutput() {}
    virtual void StartOutput() {}
    virtual void StartMixThread() {}
    virtual void StopMixThread() {}
    virtual int InputCount() { return 0; }
    // Underruns of the system output, 0 where nothing can run short.
    virtual uint64_t Underruns() { return 0; }
    // Blocks the mixing thread has mixed since the device opened.
    uint64_t BlocksMixed() const { return m_blocks.load(std::memory_order_relaxed); }

    int32_t format = AL_FORMAT_STEREO16;
    int32_t frequency = 48000;
    uint32_t updateSize = 1600;
    uint32_t listenerMask = 1;
    int32_t outputChannels = 2;
    int32_t outputOrder[kSpeakerChannels] = {};
    float panning[kPanningEntries][kSpeakerChannels] = {};

    // Runs one block on the mixing thread: the mix, the output tap, the
    // update of the sources.
    void MixBlock(void* output, uint32_t frames);

protected:
    std::atomic<uint64_t> m_blocks{0};
};

// Test hook on finished blocks, called on the mixing thread right after each
// block is mixed (the block in the device's format); none by default.
using ALC_OutputTap = void (*)(const void* samples, int frames, int channels, int bytesPerSample,
                               void* user);
void ALC_SetOutputTap(ALC_OutputTap tap, void* user);

// Speaker arrangement, panning table and output order of a device's format.
void ALC_SetupSpeakers(ALCdevice_struct* device);
int Pan_DirectionToIndex(float front, float right);

struct ALCcontext;

// Context and device.
bool ALC_Init(const void* first, const void* second);
// Clears the started flag so a later start of the audio system in the same
// process opens a context and a device again.
void ALC_Shutdown();
ALCdevice_struct* alcOpenDevice(const char* name);
bool alcCloseDevice(ALCdevice_struct* device);
ALCcontext* alcCreateContext(ALCdevice_struct* device, const int32_t* attributes);
void alcDestroyContext(ALCcontext* context);
bool alcMakeContextCurrent(ALCcontext* context);
ALCcontext* alcGetCurrentContext();
ALCdevice_struct* ALCcontext_GetDevice(ALCcontext* context);
void alcSetListenerMask(uint32_t mask);
void alcGetIntegerv(ALCdevice_struct* device, int32_t parameter, int32_t size, int32_t* values);
int Audio_GetOutputChannels();
int Audio_GetOutputSampleRate();
void alDistanceModel(int32_t model);
int32_t ALC_GetDistanceModel();
// Which device the next alcOpenDevice tries before the null device; tests
// put in a device of their own. Null restores the system output.
using ALC_DeviceFactory = ALCdevice_struct* (*)();
void ALC_SetOutputDeviceFactory(ALC_DeviceFactory factory);
ALCdevice_struct* ALC_CreateNullDevice();
// The clock (microseconds) that paces the null device, Timing_Time when
// null; set it before the device opens (its start is read from the clock).
// Tests drive the device with a clock of their own.
using ALC_Clock = int64_t (*)();
void ALC_SetNullDeviceClock(ALC_Clock clock);
ALCdevice_struct* ALC_CreateSystemDevice();
// The device format for a granted channel count of float samples; 0 for a
// count the mixer has no layout for.
int32_t ALC_FloatFormatForChannels(int channels);

// Listener.
void alListener3f(int32_t parameter, float x, float y, float z);
void alListenerf(int32_t parameter, float value);
void alListenerfv(int32_t parameter, const float* values);
void alGetListenerfv(int32_t parameter, float* values);

// Errors.
int32_t alGetError();
void AL_SetError(int32_t code);

// Sources.
void alGenSources(int32_t count, uint32_t* names);
void alDeleteSources(int32_t count, const uint32_t* names);
void alSourcef(uint32_t name, int32_t property, float value);
void alSourcei(uint32_t name, int32_t property, int32_t value);
void alSource3f(uint32_t name, int32_t property, float x, float y, float z);
void alSourced(uint32_t name, int32_t property, double seconds);
void alGetSourcef(uint32_t name, int32_t property, float* value);
void alGetSourcei(uint32_t name, int32_t property, int32_t* value);
void alSourcePlay(uint32_t name);
// Sets the listener mask and plays in one hold of "ALC", so another
// thread's mask cannot slip in between.
void alSourcePlayWithMask(uint32_t name, uint32_t mask);
void alSourcePause(uint32_t name);
void alSourceStop(uint32_t name);
void alSourceQueueBuffers(uint32_t name, int32_t count, const uint32_t* buffers);
void alSourceUnqueueBuffers(uint32_t name, int32_t count, uint32_t* buffers);
void alSourceSetListenerMask(uint32_t name, uint32_t mask);
void alSourceSetBus(uint32_t name, AudioBus* bus);
// Every source on bus `from` moves to `to` (a bus going away).
void alSourcesReplaceBus(AudioBus* from, AudioBus* to);

// Buffers.
void alGenBuffers(int32_t count, uint32_t* names);
void alDeleteBuffers(int32_t count, const uint32_t* names);
bool alIsBuffer(uint32_t name);
void alBufferData(uint32_t name, int32_t format, const void* data, int32_t size, int32_t frequency);
void alGetBufferi(uint32_t name, int32_t property, int32_t* value);
void alBufferSetLabel(uint32_t name, const char* text);
void alBufferOwnData(uint32_t name);
uint32_t Wav_CreateBuffer(const void* bytes, uint64_t size);

// The mixer (mixing thread only).
void ALC_MixData(ALCdevice_struct* device, void* output, uint32_t frames);
void ALC_UpdateSources(ALCdevice_struct* device, uint32_t frames);
// The mix log of the blocks since the last update, copied under the
// mixer's locks; returns the entries written (at most capacity).
int ALC_CopyMixLog(MixLogEntry* entries, int capacity);
// Microseconds of the last mix (0 until the first), read by the tick.
int64_t ALC_LastMixTime();
void ALC_SetLastMixTime(int64_t micros);
// The tick's time stamp that alSourcePlay gives to the sources it starts.
void ALC_SetTickTime(int64_t micros);

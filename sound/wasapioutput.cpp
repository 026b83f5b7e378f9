#include "sound/wasapioutput.h"

#include "sound/frames.h"
#include "sound/soundlog.h"

#include <windows.h>
#include <audioclient.h>
#include <avrt.h>
#include <mmdeviceapi.h>

// In kernel32 since Windows 10 1607; Debian's MinGW headers do not declare it yet.
extern "C" __declspec(dllimport) HRESULT WINAPI SetThreadDescription(HANDLE thread, PCWSTR description);

namespace {

// The device's buffer in 100-ns units: 30 ms, so that a command is heard within about 40 ms while the
// device wakes us once per period of its own (10 ms on most devices).
constexpr std::chrono::milliseconds buffer{30};
constexpr REFERENCE_TIME bufferDuration = std::chrono::duration_cast<std::chrono::duration<REFERENCE_TIME, std::ratio<1, 10'000'000>>>(buffer).count();
constexpr DWORD commandWaitMs = 200;

/** Releases a COM object when it goes. */
struct Release {
    void operator()(IUnknown *object) const { object->Release(); }
};
template <class T>
using Com = std::unique_ptr<T, Release>;

/** The pull's own format: float stereo at the mixer's rate; Windows converts it to the device's. */
WAVEFORMATEX mixerFormat()
{
    WAVEFORMATEX format{};
    format.wFormatTag = WAVE_FORMAT_IEEE_FLOAT;
    format.nChannels = Frames::channels;
    format.nSamplesPerSec = Frames::sampleRate;
    format.wBitsPerSample = 32;
    format.nBlockAlign = format.nChannels * format.wBitsPerSample / 8;
    format.nAvgBytesPerSec = format.nSamplesPerSec * format.nBlockAlign;
    return format;
}

Com<IMMDevice> defaultDevice()
{
    IMMDeviceEnumerator *enumerator = nullptr;
    if (FAILED(CoCreateInstance(__uuidof(MMDeviceEnumerator), nullptr, CLSCTX_ALL, __uuidof(IMMDeviceEnumerator),
                                reinterpret_cast<void **>(&enumerator)))) {
        qCDebug(lcSound, "wasapi: no device enumerator");
        return nullptr;
    }
    Com<IMMDeviceEnumerator> owned(enumerator);
    IMMDevice *device = nullptr;
    if (FAILED(enumerator->GetDefaultAudioEndpoint(eRender, eConsole, &device))) {
        qCDebug(lcSound, "wasapi: no default output device");
        return nullptr;
    }
    return Com<IMMDevice>(device);
}

}  // namespace

/** An open, started shared-mode stream on a device, stopped and released when it goes. */
class WasapiOutput::Stream {
public:
    /** Opens and starts a stream that signals `ready` each time the device wants sound; null on failure. */
    static std::unique_ptr<Stream> open(IMMDevice &device, HANDLE ready)
    {
        auto stream = std::unique_ptr<Stream>(new Stream);
        IAudioClient *client = nullptr;
        HRESULT result = device.Activate(__uuidof(IAudioClient), CLSCTX_ALL, nullptr, reinterpret_cast<void **>(&client));
        if (FAILED(result))
            return failed("activate the device", result);
        stream->client.reset(client);
        const WAVEFORMATEX format = mixerFormat();
        result = client->Initialize(AUDCLNT_SHAREMODE_SHARED,
                                    AUDCLNT_STREAMFLAGS_EVENTCALLBACK | AUDCLNT_STREAMFLAGS_AUTOCONVERTPCM
                                        | AUDCLNT_STREAMFLAGS_SRC_DEFAULT_QUALITY,
                                    bufferDuration, 0, &format, nullptr);
        if (FAILED(result))
            return failed("open a stream", result);
        IAudioRenderClient *render = nullptr;
        if (FAILED(result = client->SetEventHandle(ready)) || FAILED(result = client->GetBufferSize(&stream->frames))
            || FAILED(result = client->GetService(__uuidof(IAudioRenderClient), reinterpret_cast<void **>(&render))))
            return failed("set the stream up", result);
        stream->render.reset(render);
        return stream;
    }

    ~Stream()
    {
        if (started)
            client->Stop();
    }

    bool start()
    {
        const HRESULT result = client->Start();
        started = SUCCEEDED(result);
        if (!started)
            qCInfo(lcSound, "wasapi: cannot start the stream (0x%08lx)", static_cast<unsigned long>(result));
        return started;
    }

    Com<IAudioClient> client;
    Com<IAudioRenderClient> render;
    /** The device buffer's size in frames. */
    UINT32 frames = 0;

private:
    Stream() = default;

    static std::unique_ptr<Stream> failed(const char *what, HRESULT result)
    {
        qCInfo(lcSound, "wasapi: cannot %s (0x%08lx)", what, static_cast<unsigned long>(result));
        return nullptr;
    }

    bool started = false;
};

WasapiOutput::WasapiOutput(Mixer &mixer)
    : puller(mixer, SoundPull::Missing::Silence, Frames::in(buffer)), wake(CreateEventW(nullptr, FALSE, FALSE, nullptr))
{
}

std::unique_ptr<WasapiOutput> WasapiOutput::open(Mixer &mixer)
{
    std::unique_ptr<WasapiOutput> output(new WasapiOutput(mixer));
    if (!output->wake)
        return nullptr;
    // COM objects belong to the thread that made them: the device is looked for, and used, on the
    // output's own thread.
    std::promise<bool> found;
    std::future<bool> answer = found.get_future();
    output->thread = std::thread(&WasapiOutput::run, output.get(), std::move(found));
    if (!answer.get())
        return nullptr;
    return output;
}

WasapiOutput::~WasapiOutput()
{
    if (thread.joinable()) {
        {
            std::lock_guard lock(mutex);
            quit = true;
        }
        SetEvent(wake);
        thread.join();
    }
    if (wake)
        CloseHandle(wake);
}

void WasapiOutput::refresh() { setWanted(true); }

void WasapiOutput::setWanted(bool value)
{
    {
        std::lock_guard lock(mutex);
        if (wanted == value)
            return;
        wanted = value;
        idleSince = std::chrono::steady_clock::now();
    }
    SetEvent(wake);
}

void WasapiOutput::run(std::promise<bool> found)
{
    // Named for debuggers and for the benchmark, which tells its load from the sound driver's threads.
    if (FAILED(SetThreadDescription(GetCurrentThread(), L"sound_output")))
        qCDebug(lcSound, "wasapi: the sound thread keeps no name");
    const HRESULT com = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    {
        Com<IMMDevice> device = SUCCEEDED(com) ? defaultDevice() : nullptr;
        found.set_value(device != nullptr);
        if (device)
            play(*device);
    }
    if (SUCCEEDED(com))
        CoUninitialize();
}

void WasapiOutput::play(IMMDevice &device)
{
    // The multimedia class scheduler gives the thread the priority that keeps the sound unbroken.
    DWORD task = 0;
    HANDLE priority = AvSetMmThreadCharacteristicsW(L"Pro Audio", &task);
    HANDLE ready = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    std::unique_ptr<Stream> stream;
    std::unique_lock lock(mutex);
    while (!quit) {
        if (wanted && !stream) {
            lock.unlock();
            stream = Stream::open(device, ready);
            const bool playing = stream && fill(*stream) && stream->start();
            lock.lock();
            if (!playing) {
                // Silent until the next command, which tries again (a device may have come).
                stream.reset();
                SoundLog::reportSilence("sound device");
                wanted = false;
                continue;
            }
            streaming = true;
        } else if (stream && !wanted && std::chrono::steady_clock::now() >= idleSince + rest) {
            lock.unlock();
            stream.reset();
            lock.lock();
            streaming = false;
        } else {
            lock.unlock();
            const HANDLE events[] = {wake, ready};
            if (stream)
                WaitForMultipleObjects(2, events, FALSE, commandWaitMs);
            else
                WaitForSingleObject(wake, INFINITE);
            const bool filled = !stream || fill(*stream);
            lock.lock();
            if (!filled) {
                // The device went away (unplugged, or its format changed): a new stream is opened for the next sound.
                stream.reset();
                streaming = false;
                wanted = false;
            }
        }
    }
    lock.unlock();
    stream.reset();
    streaming = false;
    if (ready)
        CloseHandle(ready);
    if (priority)
        AvRevertMmThreadCharacteristics(priority);
}

bool WasapiOutput::fill(Stream &stream)
{
    UINT32 queued = 0;
    if (FAILED(stream.client->GetCurrentPadding(&queued)))
        return false;
    const UINT32 frames = stream.frames - queued;
    if (frames > 0) {
        BYTE *data = nullptr;
        if (FAILED(stream.render->GetBuffer(frames, &data)))
            return false;
        left.resize(frames);
        right.resize(frames);
        puller.pull(left.data(), right.data(), int(frames));
        auto *out = reinterpret_cast<float *>(data);
        for (UINT32 i = 0; i < frames; ++i) {
            out[2 * i] = left[i];
            out[2 * i + 1] = right[i];
        }
        if (FAILED(stream.render->ReleaseBuffer(frames, 0)))
            return false;
    }
    if (puller.idle())
        setWanted(false);
    return true;
}

/*
 * Follows the audio route and decodes the stylus signal while a headset is connected and reading
 * has been requested. A route name becomes a connection change, which starts or stops the capture
 * device; the device then calls RenderProc, and RenderBuffer decodes each buffer and publishes
 * pressure and button flags. Both conditions live in one process-wide record, so the request and
 * the connection may come in either order.
 */
#include <app/BlueToothStylusInput.h>

#include <foundation/ErrorHooks.h>
#include <foundation/ResultCode.h>
#include <foundation/vCString.h>
#include <host/HostAudioCapture.h>

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace {

// The reader's state. The atomics are written on one thread and read on others: the pressure and button
// flags by the audio thread, the connection and reading flags by the main thread (the audio thread reads
// none of them). The decoder state is the audio thread's alone; the capture device the main thread's.
struct StylusStatics {
    std::atomic<int32_t> pressure { 0 };
    std::atomic<bool> button1Down { false };
    std::atomic<bool> button2Down { false };
    std::atomic<bool> reading { false };
    std::atomic<bool> readingRequested { false };
    std::atomic<bool> connected { false };
    std::atomic<bool> headphonesPluggedIn { false };
    std::atomic<BlueToothStylusDelegate*> delegate { nullptr };
    StylusDecoderState decoder;
    std::unique_ptr<host::AudioCapture> capture;
};

// Built on first use and shared by the main and audio threads, which is why the fields that cross
// between them are atomics.
StylusStatics& Statics()
{
    static StylusStatics statics;
    return statics;
}

// Tells the painter (stderr and an alert through the error sink).
void Tell(int32_t code, const char16_t* text)
{
    ReportFailure(code, vCString(text));
}

// The first argument goes unused because the state is process-wide; _StartReading passes null for
// it.
void RenderProc(void*, const float* samples, int32_t frames)
{
    BlueToothStylusInput::RenderBuffer(samples, frames);
}

} // namespace

void BlueToothStylusInput::initialize()
{
    StylusStatics& s = Statics();
    s.pressure = 0;
    s.button1Down = false;
    s.button2Down = false;
    s.reading = false;
    s.readingRequested = false;
    s.connected = false;
    s.headphonesPluggedIn = false;
    s.delegate = nullptr;
    // The decoder is plain data, unlike the atomics above, so a buffer decoded at this moment
    // would race with the reset. The capture device is left alone; shutdown drops it.
    s.decoder = StylusDecoderState {};
}

int32_t BlueToothStylusInput::init()
{
    const char* setting = std::getenv("PINXORA_HEADSET_STYLUS");
    // Only exactly "1" passes: unset, "0" and "true" are all refused before a device is opened.
    if (setting == nullptr || std::strcmp(setting, "1") != 0)
        return kResultBadFormat;
    std::unique_ptr<host::AudioCapture> capture = host::OpenSDLAudioCapture(kSampleRate, kBufferFrames);
    if (!capture) {
        Tell(kResultUnavailable, u"The headset stylus needs an audio input, and none is available.");
        return kResultUnavailable;
    }
    return initWithCapture(std::move(capture));
}

int32_t BlueToothStylusInput::initWithCapture(std::unique_ptr<host::AudioCapture> capture)
{
    // Tested before shutdown, so a null argument leaves the current device in place.
    if (!capture)
        return kResultBadArgument;
    shutdown();
    Statics().capture = std::move(capture);
    // A headset may be connected already. Without this check it would go unnoticed until the next
    // route change.
    CheckRoute();
    return kResultOK;
}

void BlueToothStylusInput::shutdown()
{
    StylusStatics& s = Statics();
    if (s.capture)
        s.capture->Stop();
    s.reading = false;
    s.capture.reset();
}

void BlueToothStylusInput::startReadingBlueToothData()
{
    StylusStatics& s = Statics();
    if (s.readingRequested)
        return;
    s.readingRequested = true;
    // Without a connection only the request is recorded, and _ConnectionChange starts the device
    // once the headset appears.
    if (s.connected)
        _StartReading();
}

void BlueToothStylusInput::stopReadingBlueToothData()
{
    StylusStatics& s = Statics();
    if (!s.readingRequested)
        return;
    s.readingRequested = false;
    if (s.connected)
        _StopReading();
}

int32_t BlueToothStylusInput::pressure()
{
    return Statics().pressure;
}
bool BlueToothStylusInput::isReadingBlueToothData()
{
    return Statics().reading;
}
bool BlueToothStylusInput::isButton1Down()
{
    return Statics().button1Down;
}
bool BlueToothStylusInput::isButton2Down()
{
    return Statics().button2Down;
}
bool BlueToothStylusInput::isConnected()
{
    return Statics().connected;
}
bool BlueToothStylusInput::isHeadphonesPluggedIn()
{
    return Statics().headphonesPluggedIn;
}
void BlueToothStylusInput::setDelegate(BlueToothStylusDelegate* delegate)
{
    Statics().delegate = delegate;
}
BlueToothStylusDelegate* BlueToothStylusInput::delegate()
{
    return Statics().delegate;
}

void BlueToothStylusInput::RouteChanged(const char* routeName)
{
    // strcmp needs a non-null string, and CheckRoute passes null when there is no device.
    const char* name = routeName ? routeName : "";
    if (std::strcmp(name, "HeadsetBT") == 0)
        _ConnectionChange(true, false);
    else if (std::strcmp(name, "HeadsetInOut") == 0 || std::strcmp(name, "HeadphonesAndMicrophone") == 0)
        _ConnectionChange(false, true);
    else
        _ConnectionChange(false, false);
}

void BlueToothStylusInput::CheckRoute()
{
    StylusStatics& s = Statics();
    if (!s.capture) {
        RouteChanged(nullptr);
        return;
    }
    RouteChanged(s.capture->RouteName().c_str());
}

void BlueToothStylusInput::RenderBuffer(const float* samples, int32_t frames)
{
    StylusStatics& s = Statics();
    if (samples == nullptr || frames <= 0)
        return;
    // The decoder state outlives the call, so what it holds carries over from one buffer to the
    // next.
    StylusBufferResult result = DecodeStylusBuffer(s.decoder, samples, static_cast<size_t>(frames));
    // Relaxed order is enough: the pressure stands alone, and no other data is published through
    // it.
    s.pressure.store(s.decoder.pressure, std::memory_order_relaxed);
    if (!result.buttonChanged)
        return;
    // One state value yields both flags, so at most one button is down, and a state that is
    // neither releases both.
    _ButtonChange(s.decoder.buttonState == kStylusButton1, s.decoder.buttonState == kStylusButton2);
}

void BlueToothStylusInput::_StartReading()
{
    StylusStatics& s = Statics();
    s.reading = true;
    if (s.capture && !s.capture->Start(RenderProc, nullptr))
        Tell(kResultUnavailable, u"The headset stylus's audio input did not start.");
}

void BlueToothStylusInput::_StopReading()
{
    StylusStatics& s = Statics();
    s.reading = false;
    if (s.capture)
        s.capture->Stop();
}

// Acts only when the connection flips, so a second "HeadsetBT" in a row neither starts the device
// again nor tells the delegate. The flags and the reading are updated first, so a delegate that
// asks isConnected from inside its message gets the new answer.
void BlueToothStylusInput::_ConnectionChange(bool connected, bool headphones)
{
    StylusStatics& s = Statics();
    if (connected && !s.connected) {
        s.connected = true;
        s.headphonesPluggedIn = false;
        if (s.readingRequested)
            _StartReading();
        if (BlueToothStylusDelegate* d = s.delegate)
            d->BlueToothConnected();
    } else if (!connected && s.connected) {
        s.connected = false;
        s.headphonesPluggedIn = headphones;
        if (s.readingRequested)
            _StopReading();
        if (BlueToothStylusDelegate* d = s.delegate)
            d->BlueToothDisconnected(headphones);
    }
}

void BlueToothStylusInput::_ButtonChange(bool button1, bool button2)
{
    StylusStatics& s = Statics();
    BlueToothStylusDelegate* d = s.delegate;
    // The exchange returns the old value and runs before the delegate test, so the flag is updated
    // even with nobody listening, and a message goes out only on a real change. Going from button
    // 1 to button 2 sends (0, false) then (1, true); going back sends (0, true) before (1, false),
    // so a delegate can briefly see both as held.
    if (s.button1Down.exchange(button1) != button1 && d)
        d->BlueToothButtonStateChange(0, button1);
    if (s.button2Down.exchange(button2) != button2 && d)
        d->BlueToothButtonStateChange(1, button2);
}

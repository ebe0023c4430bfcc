#pragma once

#include <app/StylusSignal.h>

#include <cstdint>
#include <memory>

namespace host {
class AudioCapture;
}

// What the headset stylus reader tells whoever listens. Each message does nothing unless overridden.
// Threads: the connection messages come on the main thread; the button message comes on the audio thread
// that decodes the signal, so a delegate that touches the interface must hand it over to the main thread.
class BlueToothStylusDelegate {
public:
    virtual ~BlueToothStylusDelegate() = default;
    virtual void BlueToothConnected() { }
    virtual void BlueToothDisconnected(bool headphonesPluggedIn) { (void)headphonesPluggedIn; }
    // button: 0 for the first button, 1 for the second.
    virtual void BlueToothButtonStateChange(int32_t button, bool isDown)
    {
        (void)button;
        (void)isDown;
    }
};

// Reads a pressure stylus that connects as a Bluetooth headset and speaks through its microphone: the
// tone's period gives the pressure (0 to 255), its level which button is held (see StylusSignal.h).
// All of it is class-level; the class is never instantiated. The microphone is opened only when a caller
// runs init and the headset-stylus setting is on; nothing in the program does so by default, and the
// application's quit stops the reading.
// Threads: init, the reading control, RouteChanged and the setters on the main thread. RenderBuffer runs
// on the capture device's thread and alone touches the decoder state. The pressure, the button flags and
// the connection and reading flags are atomics, so callers on any thread read them without a lock.
// Ownership: the reader owns the capture device it opened; the delegate is not owned.
class BlueToothStylusInput {
public:
    BlueToothStylusInput() = delete;

    static constexpr int32_t kSampleRate = 44100;
    // About 5 ms of input per buffer.
    static constexpr int32_t kBufferFrames = 220;

    // Every state back to idle: no pressure, no buttons, not connected, no reading, no delegate. Must not
    // run while a capture device delivers buffers (stopReadingBlueToothData first).
    static void initialize();
    // Opens the default audio input when the environment variable PINXORA_HEADSET_STYLUS is "1" and
    // examines the current route. Without the setting it refuses (not supported) and opens nothing; a
    // missing input is told to the painter (stderr and an alert) and gives kResultUnavailable.
    static int32_t init();
    // The same with a given capture device (the reader keeps it); checks the route straight away.
    static int32_t initWithCapture(std::unique_ptr<host::AudioCapture> capture);
    // Drops the capture device (stopped first). For shutting down and tests.
    static void shutdown();

    static void startReadingBlueToothData();
    static void stopReadingBlueToothData();

    static int32_t pressure();
    static bool isReadingBlueToothData();
    static bool isButton1Down();
    static bool isButton2Down();
    static bool isConnected();
    static bool isHeadphonesPluggedIn();
    static void setDelegate(BlueToothStylusDelegate* delegate);
    static BlueToothStylusDelegate* delegate();

    // The audio route changed: its name decides the connection ("HeadsetBT" connects; "HeadsetInOut" and
    // "HeadphonesAndMicrophone" disconnect with headphones plugged in; any other name disconnects).
    static void RouteChanged(const char* routeName);
    // Examines the capture device's current route.
    static void CheckRoute();
    // One buffer of input on the audio thread: decodes it and reports a confirmed button change.
    static void RenderBuffer(const float* samples, int32_t frames);

private:
    static void _StartReading();
    static void _StopReading();
    static void _ConnectionChange(bool connected, bool headphones);
    static void _ButtonChange(bool button1, bool button2);
};

#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

// An open input port. Destroying it closes the port; once the destructor has
// returned, its callback never runs again.
class CMidiInputConnection {
public:
    virtual ~CMidiInputConnection() = default;

    // Stops receiving: data that arrives afterwards is dropped. False when the
    // device behind the port has gone.
    virtual bool Stop() = 0;
    // The listed name of the port that opened.
    virtual std::string PortName() const = 0;
};

// An open output port. Destroying it closes the port.
class CMidiOutputConnection {
public:
    virtual ~CMidiOutputConnection() = default;

    // Sends one whole message. The bytes are copied or fully written before
    // this returns, so the caller may reuse its buffer at once. False when the
    // system refused the message.
    virtual bool Send(std::span<const std::uint8_t> message) = 0;
    // The listed name of the port that opened.
    virtual std::string PortName() const = 0;
};

// The system's MIDI ports, by index in the order the system lists them.
// Counts and names may be asked from any thread.
class CMidiPortBackend {
public:
    // Receives the bytes of SysEx data on the backend's own thread, in order.
    using SysExCallback = std::function<void(std::span<const std::uint8_t>)>;
    // The system's confirmation that an input port has opened or closed.
    using ConfirmCallback = std::function<void()>;

    virtual ~CMidiPortBackend() = default;

    virtual int InputCount() const = 0;
    virtual int OutputCount() const = 0;
    // A port's display name; nothing when the index names no port.
    virtual std::optional<std::string> InputName(int nIndex) const = 0;
    virtual std::optional<std::string> OutputName(int nIndex) const = 0;
    // The input port's name as a person knows it, for what the program tells
    // them ("USB MIDI Interface MIDI 1" where the list shows the sequencer's
    // "USB MIDI Interface:USB MIDI Interface MIDI 1 20:0"); the listed name
    // where the system names ports no other way.
    virtual std::optional<std::string> InputDisplayName(int nIndex) const { return InputName(nIndex); }

    // Nothing when the port cannot be opened. Output index -1 is the system's
    // default (mapper) output, where the backend has one.
    virtual std::unique_ptr<CMidiInputConnection> OpenInput(int nIndex, SysExCallback onSysEx) = 0;
    virtual std::unique_ptr<CMidiOutputConnection> OpenOutput(int nIndex) = 0;

    // Opens an input port like OpenInput and confirms both the open and the
    // later close through onConfirm, as the system does: inside this call,
    // inside the connection's destructor, or later on the backend's thread.
    // A backend whose open and close finish before they return confirms each
    // at once, which is what this default does.
    virtual std::unique_ptr<CMidiInputConnection> OpenConfirmedInput(int nIndex, SysExCallback onSysEx,
                                                                     ConfirmCallback onConfirm);

    // Whether the last open that gave nothing failed because another program
    // holds the port; false where the system does not tell.
    virtual bool LastOpenFailedInUse() const { return false; }

    // The names of the other programs that send into the output port at that
    // index: their messages reach the device mixed in with ours. Empty where
    // the system does not tell.
    virtual std::vector<std::string> OutputWriters(int) const { return {}; }
};

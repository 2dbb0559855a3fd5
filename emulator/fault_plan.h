#pragma once

#include "emulator/request_kind.h"

#include <optional>
#include <string>
#include <vector>

// Misbehaviour a test asks of the module. "n-th" counts the received
// requests of one kind from 1, since the module was made, whatever the mode
// and including requests that were resent. Faults are checked in this order
// and the first that applies decides: unplug, no reply, failure reply,
// resend (02), spoilt reply.

// The n-th request of a kind.
struct SRequestRef {
    ERequestKind eKind = ERequestKind::Download;
    unsigned nNth = 1;
};

// The n-th request of a kind is refused with this text (result byte 00).
// Meant for kinds whose reply carries a result byte: all but Identity,
// Model Name and Upload, which have no way to say no and go unanswered.
struct SFailReply {
    ERequestKind eKind = ERequestKind::Download;
    unsigned nNth = 1;
    std::string strText{};
};

// The n-th request of a kind is carried out as usual, but its reply leaves
// this much later.
struct SLateReply {
    ERequestKind eKind = ERequestKind::Download;
    unsigned nNth = 1;
    unsigned nDelayMs = 0;
};

// Ways the reply to a request goes wrong.
enum class EReplyFault {
    // Answered 02 (send again) without being carried out. Only for kinds
    // whose reply carries a result byte; for the others it does nothing.
    SendAgain,
    // Carried out; an Upload reply's checksum is off. Other replies carry no
    // checksum and leave unchanged.
    WrongChecksum,
    // Carried out; the reply is one byte short: an Upload reply carries one
    // data byte less (with a checksum that fits), any other reply loses the
    // byte before its F7 (a result reply its result byte, or the end of its
    // text).
    OneByteShort,
    // Carried out; the reply names another request (eOther's group and
    // operation) and keeps its own payload.
    OtherRequest,
    // Carried out and answered twice, the copy nDelayMs after the reply.
    Duplicated,
};

// The reply to the n-th request of a kind goes wrong this way.
struct SSpoiltReply {
    ERequestKind eKind = ERequestKind::Download;
    unsigned nNth = 1;
    EReplyFault eFault = EReplyFault::SendAgain;
    ERequestKind eOther = ERequestKind::UpdateModeOn;
    unsigned nDelayMs = 0;
};

struct SFaultPlan {
    // The request is lost on its way: not carried out, not answered.
    std::vector<SRequestRef> aNoReply{};
    // The request is not carried out and answered with a failure text.
    std::vector<SFailReply> aFailReply{};
    // Downloads from the nResendFrom-th on, nResendTimes of them in a row,
    // are answered 02 (send again) without being taken. Since the updater
    // sends the same packet again after a 02, this asks for one packet
    // nResendTimes + 1 times.
    unsigned nResendFrom = 1;
    unsigned nResendTimes = 0;
    // The reply to the n-th Upload request carries a wrong checksum
    // (0 = none). An empty upload has no checksum and is sent unchanged.
    unsigned nCorruptUpload = 0;
    // Replies that leave late.
    std::vector<SLateReply> aLateReply{};
    // Replies that go wrong.
    std::vector<SSpoiltReply> aSpoiltReply{};
    // Every Write Block reply leaves this much later (flash writes are slow).
    unsigned nWriteBlockDelayMs = 0;
    // The module is unplugged when this request arrives; it is not answered.
    std::optional<SRequestRef> unplugOn{};
};

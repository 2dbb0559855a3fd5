/*
 * Gives each command a fixed number, so that classes can start work in one another by posting it,
 * without calling each other directly. In a block transfer the commands form a chain: a request
 * goes out, its answer comes in under a reply command, and the handler posts the next step. The
 * numbers are plain integers that share one space, so a new one must differ from those of the
 * engine, the form and the frame.
 */
#pragma once

#include <cstdint>

// The internal commands by which the engine, the form, the frame and the MIDI
// input driver start work in each other. Progress notices that no class
// handles are left out.
namespace Cmd {
// Posted when a script line is finished, and also when it has nothing to do, such as one whose
// image is empty.
inline constexpr std::uint32_t StepScript = 10102;
inline constexpr std::uint32_t RequestModelName = 10104;
inline constexpr std::uint32_t UpdateModeOffReply = 10107;
inline constexpr std::uint32_t ModelNameReply = 10108;
inline constexpr std::uint32_t ModelNameReceived = 10110;
inline constexpr std::uint32_t Tick = 10121;
inline constexpr std::uint32_t StartTick = 10122;
inline constexpr std::uint32_t StopTick = 10123;
inline constexpr std::uint32_t LoadScript = 10128;
inline constexpr std::uint32_t BeginScript = 10129;
inline constexpr std::uint32_t InstallStart = 10130;
inline constexpr std::uint32_t UpBaudrateReply = 10133;
inline constexpr std::uint32_t WriteBlockReply = 10134;
inline constexpr std::uint32_t CheckSumReply = 10135;
inline constexpr std::uint32_t DownloadReply = 10137;
inline constexpr std::uint32_t UpdateModeOnReply = 10139;
inline constexpr std::uint32_t SelectDeviceReply = 10140;
inline constexpr std::uint32_t SelectBlockReply = 1030;
inline constexpr std::uint32_t StartPackets = 10144;
inline constexpr std::uint32_t NextPacket = 10145;
inline constexpr std::uint32_t WriteBlock = 10146;
// Serves uploaded chunks, fill chunks and written segments alike; OnCheckSum tells them apart by
// the document's state.
inline constexpr std::uint32_t CheckSum = 10153;
inline constexpr std::uint32_t BaudrateResetReply = 10154;
inline constexpr std::uint32_t RunFinished = 10155;
inline constexpr std::uint32_t ClearProgress = 10156;
inline constexpr std::uint32_t RunFailed = 10165;
inline constexpr std::uint32_t UpdateEnded = 10166;
// Posted for an uploaded chunk and an accepted image packet, but not for a fill packet.
inline constexpr std::uint32_t Progress = 10169;
inline constexpr std::uint32_t ResendPacket = 10170;
inline constexpr std::uint32_t ReopenPorts = 10176;
inline constexpr std::uint32_t UploadRequest = 10180;
inline constexpr std::uint32_t UploadData = 10181;
inline constexpr std::uint32_t TakeCheckVersion = 10182;
inline constexpr std::uint32_t MarkCheckedSlot = 10183;
// Follows the last segment, or the tail fill where there is one.
inline constexpr std::uint32_t AreaWritten = 10300;
inline constexpr std::uint32_t ImageOpened = 10301;
inline constexpr std::uint32_t AreaWriting = 10302;
inline constexpr std::uint32_t VersionsRead = 10310;
inline constexpr std::uint32_t NormalModeModule = 10311;
inline constexpr std::uint32_t OtherModelAnswered = 10312;
inline constexpr std::uint32_t DataArrived = 33006;

// The form's own: its buttons and the automatic connection.
inline constexpr std::uint32_t UpdateButton = 1014;
inline constexpr std::uint32_t CloseButton = 1015;
inline constexpr std::uint32_t PortsButton = 1016;
inline constexpr std::uint32_t Poll = 10400;
inline constexpr std::uint32_t SearchPorts = 10402;
inline constexpr std::uint32_t StartPolling = 10405;

// The frame's own: delayed searches and identifications, and closing the window.
inline constexpr std::uint32_t SearchPortsLater = 10401;
inline constexpr std::uint32_t IdentifyLater = 32771;
inline constexpr std::uint32_t CloseWindow = 0x0010;
}  // namespace Cmd

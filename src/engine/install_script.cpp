// The install script interpreter: reading lines and fields, the keyword
// table, the field syntax of every keyword, and loading and stepping the
// script in the check pass and the installation pass.

#include "engine/commands.h"
#include "engine/script_text.h"
#include "engine/tamrin_doc.h"
#include "platform/loop.h"
#include "protocol/model_table.h"
#include "resources/resource_table.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace {

// Runs the install script one line per StepScript command. ReadLine looks at the line at
// m_nScriptPos, ReadField takes its fields off one by one, and RunKeyword hands over to the
// handler that reads the rest. Each step ends by posting the next one, by starting work whose
// reply posts it, or by ending the run. The check pass and the installation walk the same text,
// but the check pass acts on fewer keywords. The values here index kKeywords, so both must keep
// the same order.
enum EKeyword : std::int32_t {
    kKeyword,
    kSetUpdateModeOn,
    kSetUpdateModeOff,
    kUpBaudrate,
    kResetBaudrate,
    kModelName,
    kSetUpdateDevice,
    kOpenDataFile,
    kUpdateDevice,
    kUpdateBlock,
    kUpdateArea,
    kIf,
    kEndif,
    kAreaCheck,
    kAreaUpload,
    kNoKeyword,
};

// The array size comes from kNoKeyword, so a surplus name does not compile. A forgotten one does:
// it leaves an empty last entry, which an empty field would then match.
constexpr std::array<std::string_view, kNoKeyword> kKeywords{
    "KEYWORD",        "SET_UPDATE_MODE_ON", "SET_UPDATE_MODE_OFF", "UP_BAUDRATE", "RESET_BAUDRATE",
    "MODEL_NAME",     "SET_UPDATE_DEVICE",  "OPEN_DATA_FILE",      "UPDATE_DEVICE", "UPDATE_BLOCK",
    "UPDATE_AREA",    "IF",                 "ENDIF",               "AREA_CHECK",  "AREA_UPLOAD",
};

// Results of ReadField. A field ended by a carriage return gives 2, which has no name here.
constexpr std::int32_t kFieldComma = 1;
constexpr std::int32_t kFieldMissing = -1;

constexpr std::string_view kScriptErrorText = "    Script Error        ";
constexpr std::string_view kMissingNameText = " Error!!\n\r Pleas Close This Application.   ";

}  // namespace

// Returns -1 at the end of the text, 0 for a blank or comment line, and otherwise the line's
// length. Only a 0 line is consumed.
std::int32_t CTamrinDoc::ReadLine()
{
    if (m_nScriptPos >= m_nScriptSize)
        return -1;
    m_strLine.clear();
    std::uint32_t nPos = m_nScriptPos;
    while (nPos < m_nScriptSize) {
        const char c = m_strScript[nPos++];
        if (c == '\n')
            break;
        if (c != '\r')
            m_strLine += c;
    }
    if (m_strLine.empty() || m_strLine.front() == ';' || m_strLine.front() == '#') {
        m_nScriptPos = nPos;
        return 0;
    }
    // The position stays at the start of the line, because ReadField reads the same characters
    // again to split them.
    return static_cast<std::int32_t>(m_strLine.size());
}

// Takes the text up to the next comma or carriage return and moves past that separator. From
// "UPDATE_DEVICE,C0\r\n" the first call gives "UPDATE_DEVICE" and 1, leaving the position at 14;
// the second gives "C0" and 2, leaving it at 18, the start of the next line.
std::int32_t CTamrinDoc::ReadField(std::string& strField)
{
    strField.clear();
    std::int32_t nResult;
    for (;;) {
        // Text gathered before the end of the script stays in strField even though the result is
        // -1, so a caller may still use it.
        if (m_nScriptPos >= m_nScriptSize)
            return -1;
        const char c = m_strScript[m_nScriptPos];
        if (c == ',') {
            nResult = 1;
            break;
        }
        if (c == '\r') {
            ++m_nScriptPos;  // the line feed after the carriage return
            nResult = 2;
            break;
        }
        strField += c;
        ++m_nScriptPos;
    }
    // The clamp matters when the text ends in a carriage return without a line feed: the position
    // is then already at the end.
    m_nScriptPos = std::min(m_nScriptPos + 1, m_nScriptSize);
    return nResult;
}

// Ignores case but not spaces: "if" matches IF, while "IF " matches nothing and gives kNoKeyword.
std::int32_t CTamrinDoc::FindKeyword(const std::string& strField)
{
    for (std::int32_t i = 0; i < kNoKeyword; ++i) {
        const std::string_view strName = kKeywords[static_cast<std::size_t>(i)];
        if (ToLower(strName) == ToLower(strField))
            return i;
    }
    return kNoKeyword;
}

std::uint32_t CTamrinDoc::ParseHex(std::string strField)
{
    std::uint32_t nValue = 0;
    for (std::size_t i = 0; i < strField.size(); ++i) {
        const char c = strField[i];
        // An asterisk after the first character only groups digits: "C0*0000" gives 0xC00000.
        if (c == '*' && i != 0)
            continue;
        std::uint32_t nDigit = 0;
        if (c >= '0' && c <= '9')
            nDigit = static_cast<std::uint32_t>(c - '0');
        else if (c >= 'A' && c <= 'Z')
            nDigit = static_cast<std::uint32_t>(c - 'A' + 10);
        else if (c >= 'a' && c <= 'z')
            nDigit = static_cast<std::uint32_t>(c - 'a' + 10);
        // Beyond eight digits the upper ones are shifted out and the low 32 bits remain. An empty
        // field gives 0.
        nValue = (nValue << 4) | nDigit;
    }
    return nValue;
}

// Leaves nValue untouched when the text ends before a separator, so a default set by the caller
// survives. pnResult is filled in either way and tells whether the line goes on after this number.
bool CTamrinDoc::ReadNumber(std::uint32_t& nValue, std::int32_t* pnResult)
{
    std::string strField;
    const std::int32_t nResult = ReadField(strField);
    if (pnResult)
        *pnResult = nResult;
    if (nResult == kFieldMissing)
        return false;
    nValue = ParseHex(TrimWhiteSpace(strField));
    return true;
}

// Ends the run through HaltRun and posts no further step, so a handler must return right after
// calling it.
void CTamrinDoc::ScriptError()
{
    m_loop.Warn(std::string(kScriptErrorText));
    HaltRun(std::string(kScriptErrorText));
}

void CTamrinDoc::MissingImageName()
{
    m_loop.Warn(std::string(kMissingNameText));
    HaltRun(std::string(kMissingNameText));
}

void CTamrinDoc::LoadScript()
{
    m_nOpenFiles = 0;
    const auto script = FindResource("INSTALL_SCRIPT", 139);
    if (!script) {
        m_nScriptSize = 0;
        return;
    }
    m_strScript.assign(reinterpret_cast<const char*>(script->data()), script->size());
    m_nScriptSize = static_cast<std::uint32_t>(script->size());
    // OpenDataFile attaches an image only to a slot without a name, so clearing the names lets
    // this pass attach its images afresh.
    for (DataFile& file : m_files) {
        if (!file.strName.empty()) {
            file.strName.clear();
            file.nSize = 0;
        }
    }
    m_nScriptPos = 0;
    // The check pass calls BeginScript itself right after loading; posting the command as well
    // would step the script twice.
    if (!IsCheckPass())
        PostCommand(Cmd::BeginScript);
}

void CTamrinDoc::BeginScript()
{
    m_nScriptPos = 0;
    if (m_nScriptSize != 0)
        PostCommand(Cmd::StepScript);
}

void CTamrinDoc::StepScript()
{
    const std::int32_t nLine = ReadLine();
    if (nLine == 0) {
        PostCommand(Cmd::StepScript);
        return;
    }
    if (nLine < 0) {
        // OnRunFinished ends an installation and resets the session. A check pass has nothing more
        // to do and ends here.
        if (m_bInstalling == 1)
            PostCommand(Cmd::RunFinished);
        else
            EndRun(ERunEnd::Completed);
        return;
    }
    std::string strField;
    ReadField(strField);
    RunKeyword(FindKeyword(strField));
}

void CTamrinDoc::RunKeyword(std::int32_t nKeyword)
{
    if (IsCheckPass()) {
        switch (nKeyword) {
        case kKeyword: OnKeyword(); break;
        case kSetUpdateModeOn: UpdateModeOn(); break;
        case kSetUpdateModeOff:
            UpdateModeOff();
            // In the check pass UpdateModeOff arms no wait, so no reply will move the script on.
            // In an installation the reply or the expired wait does that.
            PostCommand(Cmd::StepScript);
            break;
        case kOpenDataFile: OnOpenDataFile(); break;
        case kAreaCheck: OnAreaCheckLine(); break;
        // Fields left unread are met by the next step as a line of their own and are skipped one
        // at a time, as unknown keywords.
        default: PostCommand(Cmd::StepScript); break;
        }
        return;
    }
    switch (nKeyword) {
    case kKeyword: OnKeyword(); break;
    case kModelName: OnModelName(); break;
    case kSetUpdateModeOn: UpdateModeOn(); break;
    case kSetUpdateModeOff: UpdateModeOff(); break;
    case kUpBaudrate: UpBaudrate(); break;
    case kResetBaudrate: ResetBaudrate(); break;
    case kSetUpdateDevice: OnSetUpdateDevice(); break;
    case kOpenDataFile: OnOpenDataFile(); break;
    case kUpdateDevice: OnUpdateDevice(); break;
    case kUpdateBlock: OnUpdateBlock(); break;
    case kUpdateArea: OnUpdateArea(); break;
    case kAreaCheck: OnAreaCheckLine(); break;
    case kAreaUpload: OnAreaUploadLine(); break;
    case kIf:
        m_nBlockMark = 2;
        PostCommand(Cmd::StepScript);
        break;
    default: PostCommand(Cmd::StepScript); break;
    }
}

// Stores the keyword that UpdateModeOn sends, so this line must come before SET_UPDATE_MODE_ON.
// Quotes are removed before the length is checked and do not count towards it.
void CTamrinDoc::OnKeyword()
{
    std::string strField;
    if (ReadField(strField) == kFieldMissing) {
        m_strKeyword.clear();
    } else {
        std::erase(strField, '"');
        // Update Mode On carries the keyword in a message of fixed size, as
        // data bytes: a byte of 0x80 or more would end or break the message.
        const bool bEightBit =
            std::any_of(strField.begin(), strField.end(), [](char c) { return static_cast<std::uint8_t>(c) >= 0x80; });
        if (strField.size() > kMaxKeywordLength || bEightBit) {
            ScriptError();
            return;
        }
        m_strKeyword = strField;
    }
    PostCommand(Cmd::StepScript);
}

void CTamrinDoc::OnModelName()
{
    std::string strField;
    ReadField(strField);
    m_strScriptModel = TrimName(strField);
    PostCommand(Cmd::StepScript);
}

void CTamrinDoc::OnSetUpdateDevice()
{
    std::uint32_t nDevice = 0;
    if (!ReadNumber(nDevice)) {
        ScriptError();
        return;
    }
    // The device number travels as one data byte and indexes the name table.
    if (nDevice >= kDeviceNames) {
        ScriptError();
        return;
    }
    m_nDevice = static_cast<std::int32_t>(nDevice);
    std::string strName;
    if (ReadField(strName) == kFieldMissing) {
        ScriptError();
        return;
    }
    m_astrDeviceName[nDevice] = strName;
    // The script moves on only when OnSelectDeviceReply finds a good result.
    SelectDevice();
}

void CTamrinDoc::OnOpenDataFile()
{
    // The slot is taken whatever ended its field, even the end of the text.
    std::string strField;
    ReadField(strField);
    const std::uint32_t nSlot = ParseHex(TrimWhiteSpace(strField));
    // A slot out of range is no script error here: the line is passed over and the run continues.
    if (nSlot >= kSlotCount) {
        PostCommand(Cmd::StepScript);
        return;
    }
    OpenDataFile(nSlot);
}

void CTamrinDoc::OnUpdateDevice()
{
    std::uint32_t nAddress = 0, nSegSize = 0, nSlot = 0, nStart = 0;
    std::int32_t nSlotResult = 0;
    if (!ReadNumber(nAddress) || !ReadNumber(nSegSize) || !ReadNumber(nSlot, &nSlotResult) ||
        nSlot >= kSlotCount) {
        ScriptError();
        return;
    }
    // The start offset is optional and stays 0 when the slot ends the line. Reading it regardless
    // would take the first field of the next line.
    if (nSlotResult == kFieldComma && !ReadNumber(nStart)) {
        ScriptError();
        return;
    }
    // The range is cut into segments of this size.
    if (nSegSize == 0) {
        ScriptError();
        return;
    }
    StartUpdateDevice(nAddress, nSegSize, nSlot, nStart);
}

void CTamrinDoc::OnUpdateBlock()
{
    std::uint32_t nAddress = 0, nLength = 0, nSlot = 0, nStart = 0;
    if (!ReadNumber(nAddress) || !ReadNumber(nLength) || !ReadNumber(nSlot) || nSlot >= kSlotCount ||
        !ReadNumber(nStart)) {
        ScriptError();
        return;
    }
    StartUpdateBlock(nAddress, nLength, nSlot, nStart);
}

void CTamrinDoc::OnUpdateArea()
{
    std::uint32_t nAddress = 0, nSegSize = 0, nIgnored = 0, nStart = 0, nLength = 0;
    std::int32_t anResult[3] = {};
    // The first three fields must each end in a comma, otherwise a short line would draw its start
    // offset from the line below. The third value is read only to get past it; the data comes from
    // slot 0.
    if (!ReadNumber(nAddress, &anResult[0]) || !ReadNumber(nSegSize, &anResult[1]) ||
        !ReadNumber(nIgnored, &anResult[2]) ||
        std::any_of(std::begin(anResult), std::end(anResult), [](std::int32_t n) { return n != kFieldComma; }) ||
        !ReadNumber(nStart) || !ReadNumber(nLength)) {
        ScriptError();
        return;
    }
    // The sum is made in 64 bits because it could wrap in 32: a start of 0xFFFFFFFF with length 2
    // would become 1 and pass. A range ending exactly at the image's end is accepted.
    if (std::uint64_t{m_files[0].nSize} < std::uint64_t{nStart} + nLength || nSegSize == 0) {
        ScriptError();
        return;
    }
    StartUpdateArea(nAddress, nSegSize, nStart, nLength);
}

void CTamrinDoc::OnAreaCheckLine()
{
    std::uint32_t nSlot = 0, nOffset = 0, nAddress = 0, nLength = 0;
    if (!ReadNumber(nSlot) || !ReadNumber(nOffset) || !ReadNumber(nAddress) || !ReadNumber(nLength) ||
        nSlot >= kSlotCount) {
        ScriptError();
        return;
    }
    // AreaCheck takes no arguments and finds its range in these members, so they are set before
    // the call.
    m_nCheckFile = nSlot;
    m_nCheckOffset = nOffset;
    m_nCheckAddress = nAddress;
    m_nCheckLength = nLength;
    AreaCheck();
}

void CTamrinDoc::OnAreaUploadLine()
{
    std::uint32_t nAddress = 0, nLength = 0;
    std::string strName;
    if (!ReadNumber(nAddress) || !ReadNumber(nLength) || ReadField(strName) == kFieldMissing) {
        ScriptError();
        return;
    }
    m_nUploadAddress = nAddress;
    m_nUploadLength = nLength;
    m_strUploadFile = TrimName(strName);
    AreaUpload();
}

void CTamrinDoc::ParseModelReply(std::span<const std::uint8_t> message)
{
    m_strDeviceModel = ModelNameOf(message);
    // Cleared first so that a model missing from the table does not keep the display name of the
    // module before it.
    m_strModelDisplay.clear();
    if (const SModel* pModel = FindModelByCode(m_strDeviceModel))
        m_strModelDisplay = pModel->strDisplay;
}

/*
 * Turns one colon-separated fault text into an entry of an SFaultPlan. The text is cut into at
 * most four fields; the first picks the fault, and the rest are checked for number and range
 * before anything is stored, so a rejected text leaves the plan untouched. The small parsers for
 * request names and numbers return nullopt for whatever they cannot read whole. Faults kept in
 * lists add up over repeated calls, while unplug, resend, corrupt-upload and slow-write keep the
 * last text's values.
 */
#include "emulator/fault_plan_text.h"

#include <cctype>
#include <charconv>
#include <optional>
#include <vector>

namespace {

// The last field keeps its colons: with four fields, "fail:download:2:a:b" ends in "a:b". An empty
// text still gives one field, so f[0] exists.
std::vector<std::string_view> Split(std::string_view strText, std::size_t nMaxFields)
{
    std::vector<std::string_view> fields;
    while (fields.size() + 1 < nMaxFields) {
        const std::size_t nColon = strText.find(':');
        if (nColon == std::string_view::npos)
            break;
        fields.push_back(strText.substr(0, nColon));
        strText.remove_prefix(nColon + 1);
    }
    fields.push_back(strText);
    return fields;
}

std::optional<unsigned> Number(std::string_view strText)
{
    unsigned nValue = 0;
    const auto [pEnd, error] = std::from_chars(strText.data(), strText.data() + strText.size(), nValue);
    // The end check refuses "12x", which from_chars would read as 12; too large a number comes
    // back as an error.
    if (error != std::errc() || pEnd != strText.data() + strText.size() || strText.empty())
        return std::nullopt;
    return nValue;
}

// "Check Sum" is written check-sum.
std::string CommandLineName(std::string_view strName)
{
    std::string strLine;
    for (const char c : strName)
        strLine += c == ' ' ? '-' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return strLine;
}

std::optional<ERequestKind> Kind(std::string_view strName)
{
    // Needs the request kinds to be numbered from 0 without gaps.
    for (std::size_t i = 0; i < kRequestKindCount; ++i) {
        const auto eKind = static_cast<ERequestKind>(i);
        if (CommandLineName(RequestKindName(eKind)) == strName)
            return eKind;
    }
    return std::nullopt;
}

}  // namespace

bool AddFault(SFaultPlan& plan, std::string_view strFault, std::string& strError)
{
    const std::vector<std::string_view> f = Split(strFault, 4);
    const std::string_view strWhat = f[0];
    const auto fail = [&](std::string strWhy) {
        strError = "bad fault \"" + std::string(strFault) + "\": " + std::move(strWhy);
        return false;
    };
    // The size test must come first, since f[1] and f[2] are read right after it.
    const auto kindAndNth = [&](std::size_t nMin, std::size_t nMax) -> std::optional<SRequestRef> {
        if (f.size() < nMin || f.size() > nMax)
            return std::nullopt;
        const auto eKind = Kind(f[1]);
        const auto nNth = Number(f[2]);
        if (!eKind || !nNth || *nNth == 0)
            return std::nullopt;
        return SRequestRef{.eKind = *eKind, .nNth = *nNth};
    };

    if (strWhat == "no-reply" || strWhat == "unplug") {
        const auto ref = kindAndNth(3, 3);
        if (!ref)
            return fail("expected " + std::string(strWhat) + ":<request>:<n>");
        if (strWhat == "no-reply")
            plan.aNoReply.push_back(*ref);
        else
            plan.unplugOn = *ref;
        return true;
    }
    if (strWhat == "fail") {
        const auto ref = kindAndNth(3, 4);
        if (!ref)
            return fail("expected fail:<request>:<n>[:<text>]");
        plan.aFailReply.push_back(
            {.eKind = ref->eKind, .nNth = ref->nNth, .strText = f.size() > 3 ? std::string(f[3]) : std::string()});
        return true;
    }
    if (strWhat == "late") {
        const auto ref = kindAndNth(4, 4);
        // The size is tested again because f[3] is read before ref is looked at.
        const auto nMs = f.size() == 4 ? Number(f[3]) : std::nullopt;
        if (!ref || !nMs)
            return fail("expected late:<request>:<n>:<ms>");
        plan.aLateReply.push_back({.eKind = ref->eKind, .nNth = ref->nNth, .nDelayMs = *nMs});
        return true;
    }
    if (strWhat == "resend") {
        // Zero times is accepted and switches off an earlier resend, but a start of 0 is refused
        // because requests count from 1.
        const auto nFrom = f.size() == 3 ? Number(f[1]) : std::nullopt;
        const auto nTimes = f.size() == 3 ? Number(f[2]) : std::nullopt;
        if (!nFrom || !nTimes || *nFrom == 0)
            return fail("expected resend:<from>:<times>");
        plan.nResendFrom = *nFrom;
        plan.nResendTimes = *nTimes;
        return true;
    }
    if (strWhat == "corrupt-upload" || strWhat == "slow-write") {
        // Zero is accepted, so corrupt-upload:0 takes back an earlier one.
        const auto nValue = f.size() == 2 ? Number(f[1]) : std::nullopt;
        if (!nValue)
            return fail("expected " + std::string(strWhat) + ":<number>");
        (strWhat == "corrupt-upload" ? plan.nCorruptUpload : plan.nWriteBlockDelayMs) = *nValue;
        return true;
    }
    return fail("unknown kind of fault");
}

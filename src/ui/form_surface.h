#pragma once

#include "ui/port_pairing.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// What the port chooser offers: the system's ports by index, the pairs the
// search tries in its order, and the choice in force.
struct SPortsOffer {
    std::vector<std::string> astrInputs;
    std::vector<std::string> astrOutputs;
    std::vector<SPortPair> pairs;
    // Empty while every port is searched.
    SPortChoice current;

    // How a chooser lists a pair: "input  ->  output (rule)"; nothing for a
    // pair whose ports have gone from the lists since it was planned, which
    // would otherwise show under another port's name.
    std::optional<std::string> PairText(const SPortPair& pair) const
    {
        const auto listed = [](int nIndex, const std::vector<std::string>& astrNames) {
            return nIndex >= 0 && static_cast<std::size_t>(nIndex) < astrNames.size();
        };
        if (!listed(pair.nIn, astrInputs) || !listed(pair.nOut, astrOutputs))
            return std::nullopt;
        return astrInputs[static_cast<std::size_t>(pair.nIn)] + "  ->  " +
               astrOutputs[static_cast<std::size_t>(pair.nOut)] + " (" + std::string(PairRuleText(pair.eRule)) + ")";
    }
};

// The updater form's window as the form's logic sees it: three text lines,
// the Update and Close buttons, the progress bar and the system Close item.
// The Qt widgets, the command line and the tests each implement it. Every
// change is shown at once, because the engine's pauses block the thread
// that would otherwise repaint later.
class CFormSurface {
public:
    enum class EButton { Update, Close };

    virtual ~CFormSurface() = default;

    // nLine 0, 1 or 2, from the top.
    virtual void SetLine(int nLine, const std::string& strText) = 0;
    // More about a line, shown where the pointer rests on it; empty: nothing
    // more. A surface without a pointer has nowhere to show it.
    virtual void SetLineTip(int /*nLine*/, const std::string& /*strTip*/) {}
    virtual void EnableButton(EButton eButton, bool bEnable) = 0;
    virtual void SetFocus(EButton eButton) = 0;

    virtual void SetProgressRange(int nLower, int nUpper) = 0;
    virtual void SetProgressPos(int nPos) = 0;
    virtual void SetProgressStep(int nStep) = 0;
    virtual void SetProgressColor(std::uint8_t nRed, std::uint8_t nGreen, std::uint8_t nBlue) = 0;

    // The "Ports..." button beside Close, shown while the module cannot be found.
    virtual void ShowPortsButton(bool /*bShow*/) {}
    // Lets the person pick an input and an output from the offer, or go back
    // to searching every port, and returns once they have: the ports picked,
    // as whole names; an empty choice for searching all; nothing when they
    // cancelled. A surface without a chooser returns nothing.
    virtual std::optional<SPortChoice> ChoosePorts(const SPortsOffer& /*offer*/) { return std::nullopt; }

    // The window's own Close command (title bar, Alt+F4), grayed while an
    // update must not be interrupted.
    virtual void EnableSystemClose(bool bEnable) = 0;
};

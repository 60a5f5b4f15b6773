#pragma once
// Which feed item this machine may install: its CPU type, beta participation and the
// user's language decide; among the qualifying items the highest version wins, the earlier
// one on a tie. Display-free; the facts of the machine are given, or read at each question
// (beta participation and the language may change while the application runs).

#include "Platform/System/Appcast.hpp"

#include <functional>
#include <string>

class VDUpdateItemFilter {
  public:
    struct Machine {
        std::string cpuTypeName; // "x86_64", "arm64", "i386", "ppc" or empty
        bool translated = false;
        bool betaParticipation = false;
        std::string preferredLanguage; // the first of the user's languages
    };

    // The machine's CPU type name from uname's machine field ("aarch64" is "arm64").
    static std::string cpuTypeNameForMachine(const std::string &unameMachine);
    // This process's machine: uname, "BetaParticipation", the first language name of GLib.
    static Machine currentMachine();

    explicit VDUpdateItemFilter(Machine machine)
        : machine_([machine = std::move(machine)] { return machine; })
    {
    }
    explicit VDUpdateItemFilter(std::function<Machine()> currentFacts) : machine_(std::move(currentFacts)) {}

    bool isHardwareCPUTypeOK(const std::string &cpuType) const;
    bool isBetaBuildOK(bool beta) const;
    bool isEnglishRequiredOK(bool englishRequired) const;
    bool isMinimumWebKitVersionOK(const std::string &version) const;

    // The empty item when nothing qualifies.
    Platform::AppcastItem bestItem(const Platform::Appcast &appcast) const;

  private:
    std::function<Machine()> machine_;
};

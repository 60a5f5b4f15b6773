/*
 * Picks the feed item to offer by testing each one against the facts of the machine and keeping
 * the highest version that passes. The facts come from machine_, which is called anew by each test
 * that needs them, so a changed setting counts from the next question on. An item that states no
 * CPU type, beta flag or language demand is not held back by those tests.
 */
#include "Client/Shell/VDUpdateItemFilter.hpp"

#include "Client/Foundation/VDSystemProbes.hpp"
#include "Client/Foundation/VDVersionComparator.hpp"
#include "Platform/Storage/UserDefaults.hpp"

#include <cctype>
#include <glib.h>
#include <sys/utsname.h>

std::string VDUpdateItemFilter::cpuTypeNameForMachine(const std::string &machine)
{
    if (machine == "x86_64" || machine == "amd64")
        return "x86_64";
    if (machine == "aarch64" || machine == "arm64")
        return "arm64";
    // Matches i386, i486, i586 and i686 alike: an "i", one free character, then "86".
    if (machine.size() == 4 && machine[0] == 'i' && machine.substr(2) == "86")
        return "i386";
    if (machine == "ppc" || machine == "ppc64")
        return "ppc";
    // An unknown machine has an empty name, and isHardwareCPUTypeOK then accepts only items
    // without a CPU type.
    return {};
}

VDUpdateItemFilter::Machine VDUpdateItemFilter::currentMachine()
{
    Machine machine;
    struct utsname names {};
    if (uname(&names) == 0)
        machine.cpuTypeName = cpuTypeNameForMachine(names.machine);
    machine.translated = VDIsTranslated();
    machine.betaParticipation =
        Platform::UserDefaults::standardUserDefaults().boolForKey("BetaParticipation");
    // The list belongs to GLib and is not freed here. Its first entry is the most preferred, such
    // as "de_DE.UTF-8".
    const char *const *languages = g_get_language_names();
    if (languages && languages[0])
        machine.preferredLanguage = languages[0];
    return machine;
}

bool VDUpdateItemFilter::isHardwareCPUTypeOK(const std::string &cpuType) const
{
    if (cpuType.empty())
        return true;
    const Machine machine = machine_();
    // A translated process on an arm64 machine can take x86_64 items as well as arm64 ones.
    if (cpuType == "x86_64" && machine.cpuTypeName == "arm64" && machine.translated)
        return true;
    return !machine.cpuTypeName.empty() && cpuType == machine.cpuTypeName;
}

bool VDUpdateItemFilter::isBetaBuildOK(bool beta) const
{
    return !beta || machine_().betaParticipation;
}

bool VDUpdateItemFilter::isEnglishRequiredOK(bool englishRequired) const
{
    if (!englishRequired)
        return true;
    const Machine machine = machine_();
    const std::string &language = machine.preferredLanguage;
    // Too short to name a language, as with the "C" locale, so the item is not held back.
    // Otherwise the first two letters decide: "en_GB" passes and "de_DE" does not.
    if (language.size() <= 1)
        return true;
    return std::tolower(static_cast<unsigned char>(language[0])) == 'e' &&
           std::tolower(static_cast<unsigned char>(language[1])) == 'n';
}

bool VDUpdateItemFilter::isMinimumWebKitVersionOK(const std::string &) const
{
    return true;
}

Platform::AppcastItem VDUpdateItemFilter::bestItem(const Platform::Appcast &appcast) const
{
    const auto &comparator = VDVersionComparator::defaultComparator();
    Platform::AppcastItem best;
    for (const auto &item : appcast.items) {
        if (!isHardwareCPUTypeOK(item.cpuType) || !isBetaBuildOK(item.beta) ||
            !isEnglishRequiredOK(item.englishRequired) ||
            !isMinimumWebKitVersionOK(item.minimumWebKitVersion))
            continue;
        // The first item that passes is taken without a comparison. The strict test keeps the
        // earlier of two equal versions: after 2.7.52 and 2.7.53, a second 2.7.53 compares as 0
        // and changes nothing.
        if (best.isEmpty() || comparator.compareVersion(best.version, item.version) < 0)
            best = item;
    }
    return best;
}

#include "app/ListPreferences.h"

#include "app/AppProfile.h"

namespace hl {
namespace {

constexpr const char* kSection = "Settings";
constexpr const char* kResolve = "ResolveAddresses";

} // namespace

ListPreferences ListPreferences::Load(const CAppProfile* profile) {
    ListPreferences prefs;
    if (profile == nullptr) {
        return prefs;
    }
    if (const auto text = profile->GetString(kSection, kResolve); text == "1" || text == "0") {
        prefs.resolveAddresses = *text == "1";
    }
    return prefs;
}

bool ListPreferences::Save(CAppProfile* profile) const {
    if (profile == nullptr) {
        return false;
    }
    const ListPreferences stored = Load(profile);
    bool ok = true;
    if (stored.resolveAddresses != resolveAddresses) {
        ok = profile->WriteString(kSection, kResolve, resolveAddresses ? "1" : "0") && ok;
    }
    return ok;
}

} // namespace hl

/*
 * Finds the board library at run time and fills a table of function pointers from it. Load
 * searches for a file, Open keeps it only if its kind is accepted, and each table entry is then
 * resolved by name before the clock is handed over. Call and CallOr read that table without a
 * lock, so loading must be finished before other threads use it.
 */
#include "acquisition/ZRVLibrary.h"

#include <dlfcn.h>

#include <cstdlib>
#include <string>

#include "foundation/platform/Clock.h"
#include "foundation/platform/Host.h"
#include "foundation/platform/PlainFile.h"

namespace ZRVLibrary {

namespace {

Platform::Bundle library = nullptr;
Table table;

using UseClockProc = void (*)(double (*)());
constexpr char kUseClockName[] = "ZRVSim_UseClock";
using UseAdvanceProc = void (*)(void (*)(double));
constexpr char kUseAdvanceName[] = "ZRVSim_UseClockAdvance";

constexpr char kStandInMark[] = "ZRVSim_SetWiring";
Accept accepted = Accept::kAny;

// Looks only for an exported name, so the kind is known before any board function is called.
bool StandIn(Platform::Bundle bundle) { return dlsym(bundle, kStandInMark) != nullptr; }

bool Acceptable(Platform::Bundle bundle) {
  switch (accepted) {
    case Accept::kVendor:
      return !StandIn(bundle);
    case Accept::kStandIn:
      return StandIn(bundle);
    case Accept::kAny:
      break;
  }
  return true;
}

bool Open(const std::string& name) {
  Platform::Bundle bundle = nullptr;
  if (Platform::LoadFrameworkBundle(name.c_str(), &bundle) != 0) return false;
  if (!Acceptable(bundle)) {
    // Nothing of it has run yet, so it may go again.
    dlclose(bundle);
    return false;
  }
  library = bundle;
  return true;
}

std::string BesideExecutable() {
  const std::string folder = Platform::ExecutableFolder();
  // An unknown folder stays an empty string, so the callers skip this place instead of trying the
  // root folder.
  return folder.empty() ? folder : folder + "/" + kLibraryName;
}

bool OpenLibrary() {
  const std::string beside = BesideExecutable();
  const char* chosen = std::getenv(kPathVariable);
  if (chosen != nullptr && chosen[0] != 0) {
    return Open(chosen) || (accepted == Accept::kStandIn && !beside.empty() && Open(beside));
  }
  if (!beside.empty() && Open(beside)) return true;
  return Open(kLibraryName);
}

// A missing name leaves the pointer nil, which CallOr turns into its fallback value.
template <typename Function>
void Resolve(Function& function, const char* name) {
  function = reinterpret_cast<Function>(dlsym(library, name));
}

}  // namespace

// Does not test the accepted kind, so Load may still refuse a file that passes here.
bool CanLoad(const char* path, std::string& why) {
  why.clear();
  if (!Platform::IsPlainFile(path, why)) return false;
  Platform::Bundle bundle = nullptr;
  if (Platform::LoadFrameworkBundle(path, &bundle) != 0) {
    // The loader's message lasts only until the next loader call, so it is copied at once.
    const char* said = dlerror();
    std::string reason = said != nullptr ? said : "the loader gives no reason";
    // The loader names the file first, which the refusal does already.
    if (const std::string named = std::string(path) + ": "; reason.starts_with(named)) {
      reason.erase(0, named.size());
    }
    why = "does not load: " + reason;
    return false;
  }
  bool boardFunctions = false;
#define ZRV_LIBRARY_FOUND(name) boardFunctions = boardFunctions || dlsym(bundle, #name) != nullptr;
  ZRV_LIBRARY_FUNCTIONS(ZRV_LIBRARY_FOUND)
#undef ZRV_LIBRARY_FOUND
  if (boardFunctions) return true;
  // Nothing of it has run but what any library runs when loaded.
  dlclose(bundle);
  why = "is no board library: it has none of the ZRV24_, ZRV28_ and ZRV_ functions";
  return false;
}

bool Load() {
  // An open library is not checked again, so SetAccept has to come before the first Load.
  if (library != nullptr) return true;
  if (!OpenLibrary()) return false;
#define ZRV_LIBRARY_RESOLVE(name) Resolve(table.name, #name);
  ZRV_LIBRARY_FUNCTIONS(ZRV_LIBRARY_RESOLVE)
#undef ZRV_LIBRARY_RESOLVE
  UseClockProc useClock = nullptr;
  Resolve(useClock, kUseClockName);
  if (useClock != nullptr) useClock(&Platform::ElapsedSeconds);
  UseAdvanceProc useAdvance = nullptr;
  Resolve(useAdvance, kUseAdvanceName);
  if (useAdvance != nullptr) useAdvance(&Platform::Advance);
  return true;
}

void SetAccept(Accept accept) { accepted = accept; }

bool IsStandIn() { return library != nullptr && StandIn(library); }

const Table& Functions() { return table; }

void* Lookup(const char* name) { return library != nullptr ? dlsym(library, name) : nullptr; }

void InitModule() {
  // The library stays mapped: a board record or handle of it may still be
  // held somewhere, and unmapping code that might be called is worse than
  // keeping a few pages.
  library = nullptr;
  // Cleared along with the handle, so calls give the missing value until the next Load.
  table = Table{};
}

}  // namespace ZRVLibrary

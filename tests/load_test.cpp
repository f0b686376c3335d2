// The library as a module: loading and unloading it, its export table
// against the header, the .def and the catalogue, and (32-bit Windows) the
// stack discipline of every export.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include "support/frames.h"
#include "tarvik.h"
#include "support/test_line.h"
#include "support/test_reader.h"

#if defined(_WIN32)
#include <windows.h>
#include <winver.h>
#else
#include <dlfcn.h>
#endif

namespace {

using Names = std::set<std::string>;

const char* SdkLibraryName() {
#if defined(_WIN32)
  return "NBioBSP.dll";
#else
  return "libNBioBSP.so";
#endif
}

// Whether a library of this file name is in the process.
bool ModuleLoaded(const char* name) {
#if defined(_WIN32)
  return GetModuleHandleA(name) != nullptr;
#else
  void* h = dlopen(name, RTLD_NOW | RTLD_NOLOAD);
  if (h != nullptr) dlclose(h);
  return h != nullptr;
#endif
}

// ---- a loaded library -------------------------------------------------------

class Module {
 public:
  Module() {
#if defined(_WIN32)
    handle_ = LoadLibraryA(TARVIK_LIBRARY_NAME);
#else
    handle_ = dlopen(TARVIK_LIBRARY_FILE, RTLD_NOW | RTLD_LOCAL);
#endif
  }
  ~Module() { Unload(); }
  Module(const Module&) = delete;
  Module& operator=(const Module&) = delete;

  bool Loaded() const { return handle_ != nullptr; }

  template <typename Fn>
  Fn Get(const char* name) const {
#if defined(_WIN32)
    return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle_), name)));
#else
    return reinterpret_cast<Fn>(dlsym(handle_, name));
#endif
  }

  bool Unload() {
    if (handle_ == nullptr) return false;
#if defined(_WIN32)
    const bool ok = FreeLibrary(static_cast<HMODULE>(handle_)) != 0;
#else
    const bool ok = dlclose(handle_) == 0;
#endif
    handle_ = nullptr;
    return ok;
  }

  static bool InProcess() {
#if defined(_WIN32)
    return GetModuleHandleA(TARVIK_LIBRARY_NAME) != nullptr;
#else
    void* h = dlopen(TARVIK_LIBRARY_FILE, RTLD_NOW | RTLD_NOLOAD);
    if (h != nullptr) dlclose(h);
    return h != nullptr;
#endif
  }

  // The names in the module's export table.
  Names ExportedNames() const {
    Names names;
#if defined(_WIN32)
    const auto* base = static_cast<const uint8_t*>(handle_);
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);  // PE32 or PE32+, as built
    const auto& dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
    const auto* exports = reinterpret_cast<const IMAGE_EXPORT_DIRECTORY*>(base + dir.VirtualAddress);
    const auto* rvas = reinterpret_cast<const DWORD*>(base + exports->AddressOfNames);
    for (DWORD i = 0; i < exports->NumberOfNames; ++i) names.insert(reinterpret_cast<const char*>(base + rvas[i]));
#else
    FILE* nm = popen("nm -D --defined-only '" TARVIK_LIBRARY_FILE "'", "r");
    if (nm == nullptr) return names;
    char line[1024];
    while (std::fgets(line, sizeof line, nm)) {
      std::istringstream in(line);
      std::string address, type, name;
      if (in >> address >> type >> name && type == "T") names.insert(name);
    }
    pclose(nm);
#endif
    return names;
  }

 private:
  void* handle_ = nullptr;
};

// ---- the lists the module must agree with ----------------------------------

std::string Slurp(const char* path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// name -> argument slots, as the export table declares them
std::map<std::string, int> TableRows() {
  std::map<std::string, int> rows;
#define TARVIK_EXPORT(name, argc, ...) rows[#name] = argc;
#include "interface/export_table.inc"
#undef TARVIK_EXPORT
  return rows;
}

std::map<std::string, int> Catalogue() {
  std::map<std::string, int> rows;
  std::istringstream in(Slurp(TARVIK_CATALOGUE_FILE));
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string name;
    int argc = -1;
    if (line.empty() || line[0] == '#' || !(fields >> name >> argc)) continue;
    rows[name] = argc;
  }
  return rows;
}

// name -> stack bytes, from the .def's "Name@bytes" entries (the 64-bit
// .def lists plain names: -1)
std::map<std::string, int> DefEntries() {
  std::map<std::string, int> entries;
  std::istringstream def(Slurp(TARVIK_DEF_FILE));
  std::string word;
  bool listing = false;
  while (def >> word) {
    if (word == "EXPORTS") {
      listing = true;
      continue;
    }
    if (!listing) continue;
    const size_t at = word.find('@');
    if (at != std::string::npos) entries[word.substr(0, at)] = std::stoi(word.substr(at + 1));
    else entries[word] = -1;
  }
  return entries;
}

Names HeaderPrototypes() {
  Names names;
  const std::string header = Slurp(TARVIK_HEADER_FILE);
  const std::string mark = "TARVIK_CALL ";
  for (size_t at = header.find(mark); at != std::string::npos; at = header.find(mark, at + 1)) {
    const size_t start = at + mark.size();
    size_t end = start;
    while (end < header.size() && (std::isalnum(static_cast<unsigned char>(header[end])) || header[end] == '_')) ++end;
    if (end > start && end < header.size() && header[end] == '(') names.insert(header.substr(start, end - start));
  }
  return names;
}

template <typename Map>
Names Keys(const Map& m) {
  Names keys;
  for (const auto& kv : m) keys.insert(kv.first);
  return keys;
}

// ---- tests -----------------------------------------------------------------

TEST(Module, LoadsAndUnloadsCleanlyAgainAndAgain) {
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    Module lib;
    ASSERT_TRUE(lib.Loaded());
    auto numPorts = lib.Get<int32_t(TARVIK_TEST_CALL*)()>("GetNumPorts");
    auto listPorts = lib.Get<const char*(TARVIK_TEST_CALL*)()>("GetListPorts");
    ASSERT_NE(numPorts, nullptr);
    ASSERT_NE(listPorts, nullptr);
    EXPECT_EQ(numPorts(), 0) << "a fresh library has listed nothing";
    // Nothing sent or received yet.
    EXPECT_STREQ(lib.Get<const char*(TARVIK_TEST_CALL*)()>("GetTransBf")(), "");
    EXPECT_STREQ(lib.Get<const char*(TARVIK_TEST_CALL*)()>("GetRecvBf")(), "");
    for (const char* check : {"GetRcvCheck", "GetTransCheck", "GetCalcCheck"})
      EXPECT_EQ(lib.Get<int32_t(TARVIK_TEST_CALL*)()>(check)(), 0) << check;
    EXPECT_EQ(lib.Get<int32_t(TARVIK_TEST_CALL*)()>("BlockAvail")(), -3);
    ASSERT_NE(listPorts(), nullptr);
    EXPECT_TRUE(lib.Unload());
    EXPECT_FALSE(Module::InProcess()) << "unloading removes the library from the process";
  }
}

TEST(Module, UnloadingClosesTheOpenSerialPort) {
  tarvik::test::TestLine line;
  TARVIK_REQUIRE_LINE(line);
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    Module lib;
    ASSERT_TRUE(lib.Loaded());
    auto setType = lib.Get<int32_t(TARVIK_TEST_CALL*)(int32_t)>("CommunicationSetType");
    auto openPort = lib.Get<int32_t(TARVIK_TEST_CALL*)(const char*, int32_t)>("OpenPort");
    setType(0);
    // The second round can only open the port if unloading released it.
    EXPECT_EQ(openPort(line.LibraryPort().c_str(), 9600), 1);
  }
}

// The SDK is bound on the first call that needs it, not at load, and
// unbound at unload (this program has the substitute SDK on its path).
TEST(Module, TheSdkIsBoundOnFirstUseAndUnboundAtUnload) {
  const char* sdk = SdkLibraryName();
  ASSERT_FALSE(ModuleLoaded(sdk));
  {
    Module lib;
    ASSERT_TRUE(lib.Loaded());
    EXPECT_FALSE(ModuleLoaded(sdk)) << "not bound while loading";
    EXPECT_EQ(lib.Get<int32_t(TARVIK_TEST_CALL*)()>("VerifyHamster")(), 1) << "the simulated scanner";
    EXPECT_TRUE(ModuleLoaded(sdk));
  }
  EXPECT_FALSE(Module::InProcess());
  EXPECT_FALSE(ModuleLoaded(sdk)) << "unbound with the library";
}

// The tear-down order: a stop ends every thread the server started and
// gives the library back, so the unload after it takes effect at once.
TEST(Module, StoppingThenUnloadingWithAReaderWaitingForTheHost) {
  const uint16_t port = tarvik::test::TestReader::UnusedPort();
  Module lib;
  ASSERT_TRUE(lib.Loaded());
  auto start = lib.Get<int32_t(TARVIK_TEST_CALL*)(int32_t)>("StartServerListen");
  auto stop = lib.Get<int32_t(TARVIK_TEST_CALL*)()>("StopServerListen");
  auto ready = lib.Get<int32_t(TARVIK_TEST_CALL*)()>("MatchReady");
  ASSERT_EQ(start(port), 1);
  tarvik::test::PushingReader reader(port);
  reader.Write(tarvik::test::ReplyFrame(0x01, 0x16, {0x01, 0x00, 0x00, 0x01}));
  for (int i = 0; i < 3000 && ready() != 1; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_EQ(ready(), 1) << "a connection thread now waits for the host";
  const auto begin = std::chrono::steady_clock::now();
  EXPECT_EQ(stop(), 1);
  EXPECT_TRUE(reader.ClosedByServer(std::chrono::milliseconds(2000)));
  EXPECT_TRUE(lib.Unload());
  EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(3)) << "neither hangs";
  EXPECT_FALSE(Module::InProcess());
}

// An unload while the server listens, right after the start or a little
// later (a thread of the server's may not have begun yet), leaves the
// library loaded and serving; a load then finds it listening, and the stop
// and that load's unload let it go.
TEST(Module, AnUnloadWhileListeningWaitsForTheStop) {
  for (int delayMs : {0, 1, 10}) {
    SCOPED_TRACE(delayMs);
    const uint16_t port = tarvik::test::TestReader::UnusedPort();
    {
      Module first;
      ASSERT_TRUE(first.Loaded());
      ASSERT_EQ(first.Get<int32_t(TARVIK_TEST_CALL*)(int32_t)>("StartServerListen")(port), 1);
      std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
    }
    EXPECT_TRUE(Module::InProcess()) << "held by the listening server";
    Module again;
    ASSERT_TRUE(again.Loaded());
    EXPECT_EQ(again.Get<int32_t(TARVIK_TEST_CALL*)(int32_t)>("StartServerListen")(port), 1) << "still listening";
    tarvik::test::PushingReader reader(port);
    reader.Write(tarvik::test::ReplyFrame(0x01, 0x00, {0x01, 0x00, 0x00, 0x01}));
    EXPECT_EQ(reader.Read(74).size(), 74u) << "and serving";
    EXPECT_EQ(again.Get<int32_t(TARVIK_TEST_CALL*)()>("StopServerListen")(), 1);
    EXPECT_TRUE(again.Unload());
    EXPECT_FALSE(Module::InProcess());
  }
}

#if defined(_WIN32)
TEST(Module, CarriesTheVersionOfItsHeader) {
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeA(TARVIK_LIBRARY_FILE, &ignored);
  ASSERT_GT(size, 0u) << "Tarvik.dll has a version resource";
  std::vector<char> info(size);
  ASSERT_TRUE(GetFileVersionInfoA(TARVIK_LIBRARY_FILE, 0, size, info.data()));
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  ASSERT_TRUE(VerQueryValueA(info.data(), "\\", reinterpret_cast<void**>(&fixed), &length));
  EXPECT_EQ(HIWORD(fixed->dwFileVersionMS), TARVIK_VERSION_MAJOR);
  EXPECT_EQ(LOWORD(fixed->dwFileVersionMS), TARVIK_VERSION_MINOR);
  EXPECT_EQ(HIWORD(fixed->dwFileVersionLS), TARVIK_VERSION_PATCH);
}
#endif

TEST(Module, ExportTableHeaderDefAndCatalogueAgree) {
  Module lib;
  ASSERT_TRUE(lib.Loaded());
  const auto table = TableRows();
  const auto catalogue = Catalogue();
  const auto def = DefEntries();
  ASSERT_EQ(catalogue.size(), 251u);
  ASSERT_FALSE(table.empty());

  EXPECT_EQ(lib.ExportedNames(), Keys(table)) << "the module exports exactly the table's rows";
  EXPECT_EQ(HeaderPrototypes(), Keys(table)) << "include/tarvik.h declares exactly the table's rows";
  EXPECT_EQ(Keys(def), Keys(table)) << "Tarvik.def lists exactly the table's rows";
  for (const auto& [name, argc] : table) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(catalogue.count(name)) << "not an export of the catalogue";
    EXPECT_EQ(argc, catalogue.at(name));
#if defined(_WIN64)
    EXPECT_EQ(def.count(name) ? def.at(name) : 0, -1) << "plain names";
#else
    EXPECT_EQ(def.count(name) ? def.at(name) : -1, 4 * argc);
#endif
  }
}

#if defined(_WIN32) && defined(__i386__)

// Calls fn with `slots` zero arguments the way a host does, and returns how
// far the stack pointer moved across the call: 0 when the callee removed
// exactly its arguments.
extern "C" int32_t __cdecl tarvik_stack_delta(void* fn, int32_t slots);
asm(R"(
    .text
    .globl _tarvik_stack_delta
_tarvik_stack_delta:
    pushl %ebp
    movl  %esp, %ebp
    pushl %ebx
    pushl %esi
    pushl %edi
    movl  %esp, %esi
    movl  12(%ebp), %ecx
1:  testl %ecx, %ecx
    jz    2f
    pushl $0
    decl  %ecx
    jmp   1b
2:  call  *8(%ebp)
    movl  %esp, %eax
    subl  %esi, %eax
    movl  %esi, %esp
    popl  %edi
    popl  %esi
    popl  %ebx
    popl  %ebp
    ret
)");

TEST(Module, EveryExportRemovesExactlyItsArguments) {
  Module lib;
  ASSERT_TRUE(lib.Loaded());
  for (const auto& [name, argc] : TableRows()) {
    SCOPED_TRACE(name);
    void* fn = lib.Get<void*>(name.c_str());
    ASSERT_NE(fn, nullptr);
    EXPECT_EQ(tarvik_stack_delta(fn, argc), 0);
  }
}

#endif

}  // namespace

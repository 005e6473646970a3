// The program's entry: start-up, the frame and its message loop, or a batch run of the command
// line that ends the program.
#include <string>
#include <vector>

#include "app/startup.h"
#include "core/program_pages.h"

#if defined(__SANITIZE_ADDRESS__)
#define KQ5_SANITIZED_PROGRAM 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KQ5_SANITIZED_PROGRAM 1
#endif
#endif

#if defined(__linux__) && !defined(KQ5_SANITIZED_PROGRAM)
namespace {
// Before the static constructors, which are the first to touch the program's pages (a
// sanitizer build sets its own memory up first, and keeps the usual order).
void BeforeConstructors(int, char**, char**) { kq5::MapProgramPagesAhead(); }
[[gnu::section(".preinit_array"), gnu::used]] void (*const kBeforeConstructors)(int, char**, char**) = &BeforeConstructors;
}  // namespace
#endif

// The program a user starts runs the batches itself and hands the windows to the program beside
// it that opens them (CMakeLists.txt says why there are two).
#if defined(KQ5_WINDOW_PROGRAM)
constexpr const char* kWindowProgram = KQ5_WINDOW_PROGRAM;
#else
constexpr const char* kWindowProgram = nullptr;
#endif

int main(int argc, char** argv)
{
    return kq5::WinMain(std::vector<std::string>(argv, argv + argc), kWindowProgram);
}

// The program's entry: start-up, the frame and its message loop, or a batch run of the command
// line that ends the program.
#include <string>
#include <vector>

#if defined(__linux__)
#include <link.h>
#include <sys/auxv.h>
#include <sys/mman.h>
#endif

#include "app/startup.h"

namespace {

#if defined(__linux__) && defined(MADV_POPULATE_READ)
// A short run touches code all over the program, and each first touch of a page is a fault that
// maps only the pages around it. The program's code and constant tables are mapped in one call
// instead, before anything runs (they are shared with the file's cached pages, so this takes no
// memory of its own): a batch run of a small circuit takes about 80 fewer faults. Where the
// system does not know the call, the pages come by faults as before.
__attribute__((constructor(101))) void MapProgramCode()
{
    const auto* headers = reinterpret_cast<const ElfW(Phdr)*>(getauxval(AT_PHDR));
    const unsigned long count = getauxval(AT_PHNUM);
    if (headers == nullptr) return;
    // The headers lie at the start of the first segment: the program's load address follows.
    ElfW(Addr) base = 0;
    for (unsigned long i = 0; i < count; ++i)
        if (headers[i].p_type == PT_PHDR) base = reinterpret_cast<ElfW(Addr)>(headers) - headers[i].p_vaddr;
    for (unsigned long i = 0; i < count; ++i) {
        const ElfW(Phdr)& segment = headers[i];
        if (segment.p_type != PT_LOAD || (segment.p_flags & PF_W) != 0) continue;
        const ElfW(Addr) start = (base + segment.p_vaddr) & ~ElfW(Addr){4095};
        const ElfW(Addr) end = base + segment.p_vaddr + segment.p_memsz;
        ::madvise(reinterpret_cast<void*>(start), end - start, MADV_POPULATE_READ);
    }
}
#endif

}  // namespace

int main(int argc, char** argv)
{
    return kq5::WinMain(std::vector<std::string>(argv, argv + argc));
}

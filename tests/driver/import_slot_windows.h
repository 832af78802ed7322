// Putting a function of the test program in the place of one a DLL imports:
// the slot of the DLL's import address table that the loader filled with the
// other DLL's function is given the test's. The DLL's calls through that
// import reach the test's function from then on; nothing of either DLL's
// exports changes. (On Linux the test program's own definition comes first
// in the symbol search, which Windows' binding of imports does not have.)
#pragma once

#include <windows.h>

#include <cstring>

// Puts `replacement` in the slot of `module`'s import of `function` from the
// DLL `from` (its file name, in any case). False when the module has no
// such import by name or its slot cannot be written.
inline bool replaceImport(HMODULE module, const char *from, const char *function, void *replacement)
{
    if (module == nullptr)
        return false;
    auto *const base = reinterpret_cast<BYTE *>(module);
    const auto *dos = reinterpret_cast<const IMAGE_DOS_HEADER *>(base);
    const auto *nt = reinterpret_cast<const IMAGE_NT_HEADERS *>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY &imports = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (imports.VirtualAddress == 0)
        return false;
    for (auto *d = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR *>(base + imports.VirtualAddress);
         d->Name != 0; ++d) {
        if (_stricmp(reinterpret_cast<const char *>(base + d->Name), from) != 0)
            continue;
        // The names (the lookup table) and the slots (the address table)
        // side by side; a DLL without a lookup table has its names in the
        // address table, already overwritten: not searched.
        if (d->OriginalFirstThunk == 0)
            return false;
        const auto *name = reinterpret_cast<const IMAGE_THUNK_DATA *>(base + d->OriginalFirstThunk);
        auto *slot = reinterpret_cast<IMAGE_THUNK_DATA *>(base + d->FirstThunk);
        for (; name->u1.AddressOfData != 0; ++name, ++slot) {
            if (IMAGE_SNAP_BY_ORDINAL(name->u1.Ordinal))
                continue;
            const auto *byName = reinterpret_cast<const IMAGE_IMPORT_BY_NAME *>(base + name->u1.AddressOfData);
            if (std::strcmp(reinterpret_cast<const char *>(byName->Name), function) != 0)
                continue;
            DWORD was = 0;
            if (!VirtualProtect(&slot->u1.Function, sizeof slot->u1.Function, PAGE_READWRITE, &was))
                return false;
            slot->u1.Function = reinterpret_cast<ULONG_PTR>(replacement);
            VirtualProtect(&slot->u1.Function, sizeof slot->u1.Function, was, &was);
            FlushInstructionCache(GetCurrentProcess(), nullptr, 0);
            return true;
        }
    }
    return false;
}

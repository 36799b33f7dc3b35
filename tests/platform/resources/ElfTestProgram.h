#pragma once

#include <elf.h>

#include <cstring>
#include <string>

// A small ELF64 program file as the linker lays one out: the file header,
// one loaded segment over the header and the code, the code (`body` bytes
// of `fill`), then the section header table, which ends the file.
inline std::string elfTestProgram(size_t body, char fill = 'p')
{
    const size_t code = sizeof(Elf64_Ehdr) + sizeof(Elf64_Phdr);
    Elf64_Ehdr header{};
    std::memcpy(header.e_ident, ELFMAG, SELFMAG);
    header.e_ident[EI_CLASS] = ELFCLASS64;
    header.e_ident[EI_DATA] = ELFDATA2LSB;
    header.e_ident[EI_VERSION] = EV_CURRENT;
    header.e_type = ET_EXEC;
    header.e_machine = EM_X86_64;
    header.e_version = EV_CURRENT;
    header.e_phoff = sizeof(Elf64_Ehdr);
    header.e_shoff = code + body;
    header.e_ehsize = sizeof(Elf64_Ehdr);
    header.e_phentsize = sizeof(Elf64_Phdr);
    header.e_phnum = 1;
    header.e_shentsize = sizeof(Elf64_Shdr);
    header.e_shnum = 2;
    Elf64_Phdr segment{};
    segment.p_type = PT_LOAD;
    segment.p_filesz = segment.p_memsz = code + body;
    Elf64_Shdr sections[2]{};
    sections[1].sh_type = SHT_PROGBITS;
    sections[1].sh_offset = code;
    sections[1].sh_size = body;
    std::string file(reinterpret_cast<const char*>(&header), sizeof header);
    file.append(reinterpret_cast<const char*>(&segment), sizeof segment);
    file.append(body, fill);
    file.append(reinterpret_cast<const char*>(sections), sizeof sections);
    return file;
}

#include "render/shaders/Sourcefile.h"

#include "foundation/File.h"

#include <new>

Sourcefile::Sourcefile(const File& search) : file(search.clone())
{
}

Sourcefile::~Sourcefile() = default;

bool Sourcefile::readFile(const std::string& name, std::string* text)
{
    if (!text)
        return false;
    text->clear();
    if (!file || !file->open(name.c_str()))
        return false;
    bool whole = false;
    try
    {
        text->resize(file->size);
        whole = file->read(text->data(), file->size) == file->size;
    }
    catch (const std::bad_alloc&)
    {
    }
    file->close();
    if (!whole)
        text->clear();
    return whole;
}

gfx::IncludeResolver Sourcefile::includeResolver()
{
    return [this](const std::string& name, std::string* text) { return readFile(name, text); };
}

/*
 * Creates a uniquely named folder under the system temporary directory when constructed, and
 * deletes it with all its contents when destroyed.
 */
#include "support/TempDir.h"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

TempDir::TempDir()
{
    std::string tmpl = (std::filesystem::temp_directory_path() / "kvt-test-XXXXXX").string();
    if (!mkdtemp(tmpl.data()))
        throw std::runtime_error("mkdtemp failed");
    path_ = tmpl;
}

TempDir::~TempDir()
{
    std::error_code ec;
    // The error_code overload never throws, so a folder that cannot be removed does not throw out
    // of the destructor.
    std::filesystem::remove_all(path_, ec);
}

#pragma once

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace vextan::test {

/// A temporary file holding `text`, removed again at the end of the test; its name
/// ends in `suffix`.
class TempFile {
public:
    explicit TempFile(const std::string& text, const std::string& suffix = ".json") {
        static int counter = 0;
        m_path =
            (std::filesystem::temp_directory_path() / ("vextan-test-" + std::to_string(::getpid()) +
                                                       "-" + std::to_string(counter++) + suffix))
                .string();
        std::ofstream(m_path, std::ios::binary) << text;
    }
    ~TempFile() { std::remove(m_path.c_str()); }
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    [[nodiscard]] const std::string& path() const { return m_path; }

private:
    std::string m_path;
};

}  // namespace vextan::test

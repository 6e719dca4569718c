// A fresh folder under /tmp for one test, removed with everything in it afterwards.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

class ScratchFolder {
public:
    ScratchFolder() {
        char name[] = "/tmp/vxengineXXXXXX";
        if (mkdtemp(name)) m_path = name;
        EXPECT_FALSE(m_path.empty());
    }
    ~ScratchFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    // The folder as a host path (no trailing separator).
    const std::string& Path() const { return m_path; }
    // A host path inside the folder.
    std::string operator/(std::string_view name) const { return m_path + "/" + std::string(name); }

    void Write(std::string_view name, std::string_view bytes) const {
        std::ofstream(*this / name, std::ios::binary).write(bytes.data(), bytes.size());
    }
    std::string Read(std::string_view name) const {
        std::ifstream in(*this / name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

private:
    std::string m_path;
};

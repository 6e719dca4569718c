// A scratch home for a whole run of the game: a data folder written by the start-up data
// builder, the user's folders (configuration, data, runtime) below the scratch folder, and the
// message boxes captured. In-process runs find the data folder through the registry's install
// folder and use an offline sound device; the real program finds its data in its own folder.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "ScopedEnv.h"
#include "core/CTessera.h"
#include "engine/CRegProfile.h"
#include "platform/MessageBox.h"
#include "platform/Text.h"
#include "platform/Window.h"
#include "platform/d3d9/IDirect3D9.h"
#include "platform/dsound/DSound.h"
#include "tools/lib/StartupData.h"

class GameRunTest : public ::testing::Test {
protected:
    void SetUp() override {
        char name[] = "/tmp/vxrunXXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        m_root = name;
        m_gameDir = m_root + "/game";
        for (const char* dir : {"/game", "/home", "/config", "/data", "/run"})
            std::filesystem::create_directories(m_root + dir);
        m_env.push_back(std::make_unique<ScopedEnv>("HOME", m_root + "/home"));
        m_env.push_back(std::make_unique<ScopedEnv>("XDG_CONFIG_HOME", m_root + "/config"));
        m_env.push_back(std::make_unique<ScopedEnv>("XDG_DATA_HOME", m_root + "/data"));
        m_env.push_back(std::make_unique<ScopedEnv>("XDG_RUNTIME_DIR", m_root + "/run"));
        m_oldCwd = std::filesystem::current_path();
        platform::SetMessageBoxHookForTest(
            [this](std::string_view text, std::string_view caption, UINT) {
                m_boxes.push_back(std::string(caption) + "|" + std::string(text));
                return platform::IDOK;
            });
    }
    void TearDown() override {
        platform::SetMessageBoxHookForTest({});
        platform::SetDesktopSizeForTest(0, 0);
        SetD3D9TestAdapters({});
        platform::SetDirectSoundOffline(false);
        std::filesystem::current_path(m_oldCwd);
        m_env.clear();
        std::filesystem::remove_all(m_root);
    }

    void WriteData(const tools::StartupDataOptions& options = {}) {
        ASSERT_TRUE(tools::WriteStartupData(m_gameDir, options));
    }
    // For runs inside the test process: the install folder in the registry, the data folder
    // current (the identity file is read before the install folder is known), a desktop and
    // an adapter of 1920 x 1080.
    void PrepareInProcess() {
        CRegProfile registry;
        ASSERT_TRUE(registry.Create(tools::kStartupRegistryKey));
        ASSERT_TRUE(registry.SetString("Install folder", m_gameDir.c_str()));
        registry.Close();
        std::filesystem::current_path(m_gameDir);
        platform::SetDesktopSizeForTest(1920, 1080);
        SetD3D9TestAdapters({MakeD3D9Adapter(1920, 1080)});
        platform::SetDirectSoundOffline(true);  // no sound card needed
    }

    std::string ReadText(const std::string& path) const {
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // The Tessera.ini the program writes: the user's copy, in the configuration folder.
    std::string IniText() const { return ReadText(m_root + "/config/varentioEx/Tessera.ini"); }
    std::string SaveFolder() const { return m_root + "/data/" + tools::kStartupSaveDir; }

    std::string m_root;
    std::string m_gameDir;
    std::filesystem::path m_oldCwd;
    std::vector<std::unique_ptr<ScopedEnv>> m_env;
    std::vector<std::string> m_boxes;  // "caption|text", CP932
};

// Shared pieces of the game-core tests: a scratch folder with an install and a save folder, a
// fresh game object on the heap (it is far too large for the stack), captured error boxes, a
// user configuration folder of its own, environment variables set for one test, and work run in
// a child process killed at a given step of the write layer.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "ScopedEnv.h"
#include "core/CTessera.h"
#include "core/ErrorBox.h"
#include "core/GameStage.h"
#include "platform/File.h"

class CoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        char name[] = "/tmp/vxcoreXXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        m_root = name;
        std::filesystem::create_directories(m_root + "/install");
        std::filesystem::create_directories(m_root + "/save");
        m_oldCwd = std::filesystem::current_path();
        // The user's configuration (the user's copy of Tessera.ini) stays in the scratch folder.
        m_config = std::make_unique<ScopedEnv>("XDG_CONFIG_HOME", m_root + "/config");
        m_game = std::make_unique<CTessera>();
        m_game->m_settings.installFolder = (m_root + "/install").c_str();
        m_game->m_settings.saveFolder = (m_root + "/save").c_str();
        m_game->m_settings.ddfTitle = "VARENTIOEX";
        m_game->m_settings.ddfMode = "RETAIN";
        m_game->m_settings.ddfVersion = "1.00";
        m_oldHandler = SetErrorBoxHandler([this](const char* text, const char* caption) {
            m_boxes.push_back(std::string(caption) + "|" + text);
        });
    }
    void TearDown() override {
        SetErrorBoxHandler(m_oldHandler);
        std::filesystem::current_path(m_oldCwd);
        m_config.reset();
        std::filesystem::remove_all(m_root);
    }

    std::string SavePath(const std::string& name) const { return m_root + "/save/" + name; }
    std::string InstallPath(const std::string& name) const { return m_root + "/install/" + name; }
    // A file of the program's folder in the user's configuration folder.
    std::string UserConfigPath(const std::string& name) const {
        return m_root + "/config/varentioEx/" + name;
    }
    std::vector<uint8_t> ReadBytes(const std::string& path) const {
        std::ifstream in(path, std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
    }
    void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) const {
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
    }
    // Runs `work` in a child process that kills itself, as kill -9 would, at the write layer's
    // step `step`; true when the work ended before that step (and succeeded).
    static bool RunsToItsEnd(int64_t step, const std::function<bool()>& work) {
        const pid_t child = proc::Fork();
        if (child < 0) {
            ADD_FAILURE() << "no child process";
            return true;
        }
        if (child == 0) {
            platform::SetCrashPointForTest(step);
            _exit(work() ? 0 : 1);
        }
        proc::Child worker;
        worker.Adopt(child);
        worker.WaitForEnd(proc::kChildLimit);
        if (!worker.WaitStatus()) {
            ADD_FAILURE() << "the work did not end";
            return true;
        }
        const int status = *worker.WaitStatus();
        if (WIFEXITED(status)) {
            EXPECT_EQ(WEXITSTATUS(status), 0);
            return true;
        }
        EXPECT_TRUE(WIFSIGNALED(status));
        EXPECT_EQ(WTERMSIG(status), SIGKILL);
        return false;
    }
    bool CwdIsInstallFolder() const {
        return std::filesystem::equivalent(std::filesystem::current_path(), m_root + "/install");
    }

    std::string m_root;
    std::filesystem::path m_oldCwd;
    std::unique_ptr<ScopedEnv> m_config;
    std::unique_ptr<CTessera> m_game;
    std::vector<std::string> m_boxes;  // "caption|text"
    ErrorBoxHandler m_oldHandler;
};

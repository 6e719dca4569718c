// The file dialog of the photo function: a save (or open) dialog shown by zenity or kdialog when
// one is installed. Without either, or when the one installed cannot show its dialog, the
// proposed name is taken without asking in the initial folder the caller gives (the photo
// function gives the Documents folder), else in the Pictures folder.
#pragma once

#include <cstdint>
#include <string>

#include "platform/BaseTypes.h"

// The dialog record the caller fills in (owner, initial folder, proposed file name).
struct OPENFILENAMEA {
    uint32_t lStructSize = 0;
    HWND hwndOwner = nullptr;
    // Pairs of description and pattern, each ended by a zero byte, the list by an empty one.
    const char* lpstrFilter = nullptr;
    uint32_t nFilterIndex = 0;
    char* lpstrFile = nullptr;  // in: the proposed name; out: the chosen path (game path)
    uint32_t nMaxFile = 0;
    const char* lpstrInitialDir = nullptr;
    const char* lpstrTitle = nullptr;
    uint32_t Flags = 0;
    const char* lpstrDefExt = nullptr;
};

constexpr uint32_t OFN_OVERWRITEPROMPT = 0x00000002;
constexpr uint32_t OFN_HIDEREADONLY = 0x00000004;
constexpr uint32_t OFN_ALLOWMULTISELECT = 0x00000200;
constexpr uint32_t OFN_FILEMUSTEXIST = 0x00001000;
constexpr uint32_t OFN_EXPLORER = 0x00080000;
constexpr uint32_t OFN_LONGNAMES = 0x00200000;

class COpenFileName {
public:
    static constexpr uint32_t kRecordSize = 76;
    static constexpr uint32_t kFileBufferSize = 260;

    COpenFileName();
    virtual ~COpenFileName();
    COpenFileName(const COpenFileName&) = delete;
    COpenFileName& operator=(const COpenFileName&) = delete;

    void Init();
    void SetDefExt();
    void SetFilter();
    OPENFILENAMEA* GetOFN() { return &m_ofn; }
    // Shows the dialog; the current folder is the same afterwards. TRUE when a name was chosen.
    BOOL Show();

    bool IsSaveDialog() const { return m_save; }

private:
    // The chosen host path, or empty when the dialog was cancelled, ended without the player's
    // answer (a signal, the game's end) or its answer names no file. Without a dialog program
    // that shows its dialog, the proposed path is the answer when it names a file.
    std::string RunDialog(const std::string& proposed, bool named);

    OPENFILENAMEA m_ofn;
    char m_fileName[kFileBufferSize] = {};
    bool m_save = true;
};

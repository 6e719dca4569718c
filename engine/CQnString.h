// The engine's text type: 8-bit Shift-JIS text in a reference-counted buffer shared between
// copies. Writers detach first (copy on write). Two cursors let a text be read line by line and
// token by token.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/StringSpan.h"

class CQnString {
public:
    // The shared text. Created with a reference count of 0; each string that holds it adds one.
    struct _STRING_BUFFER {
        _STRING_BUFFER();
        explicit _STRING_BUFFER(const char* text);
        explicit _STRING_BUFFER(int capacity);
        // Deep copy: same capacity, bytes and cached length; not shared by anyone yet.
        _STRING_BUFFER(const _STRING_BUFFER& other);
        _STRING_BUFFER& operator=(const _STRING_BUFFER&) = delete;
        virtual ~_STRING_BUFFER();

        // Drops one reference; the buffer destroys itself when none is left. Returns the count
        // left.
        int Release();

        // Zero-terminated; with capacity 0 it is the one shared empty text.
        char* m_data;
        int m_capacity = 0;
        int m_length = 0;
        int m_refCount = 0;

    private:
        std::unique_ptr<char[]> m_storage;
    };

    CQnString();
    CQnString(const char* text);  // implicit, so that literals pass as strings
    CQnString(const CQnString& other);
    CQnString& operator=(CQnString other);
    virtual ~CQnString();

    void Copy(const CQnString& other);
    void Clear();
    bool MakePathBuffer();
    bool MakeUnique();

    const char* GetString() const { return m_buffer->m_data; }
    char* GetBuffer();
    // Indexes outside the buffer give 0.
    char operator[](int index) const;
    int GetLength() const;
    bool IsEmpty() const;

    CQnString& operator+=(CQnString other);
    CQnString operator+(CQnString other) const;

    bool operator==(const CQnString& other) const;
    bool operator>=(const CQnString& other) const;
    bool operator<(const CQnString& other) const { return !(*this >= other); }
    bool EqualNoCase(const CQnString& other) const;

    CQnString Left(int count) const;
    CQnString Mid(int start) const;
    CQnString Mid(int start, int count) const;
    int Find(char ch, int start) const;
    int Find(const CQnString& text, int start) const;

    CQnString GetFirstLine();
    CQnString GetNextLine();
    bool IsEndOfLines() const;
    int GetLineCount() const;
    int GetLineSpans(int maxLines, StringSpan* spans) const;

    CQnString GetFirstToken(const CQnString& delimiters);
    CQnString GetNextToken(const CQnString& delimiters);

    void Trim(const CQnString& set);
    void TrimUnquote();
    void MakeLower();
    void MakeUpper();

    // printf-style; a result longer than 1,023 characters gives an empty string.
    CQnString& Format(const char* format, ...) __attribute__((format(printf, 2, 3)));

    // The whole entry of the archive (an empty archive path reads a loose file) as text, cut at
    // its first zero byte. False, with the string left empty, when it cannot be read whole.
    bool LoadFromArchive(const char* entry, const char* archive);

private:
    struct Adopt {};
    CQnString(Adopt, _STRING_BUFFER* buffer);
    // Holds `buffer` in place of the current one (which is released).
    void Attach(_STRING_BUFFER* buffer);
    // The bytes [start, start + count) as a new string.
    CQnString Piece(int start, int count) const;

    _STRING_BUFFER* m_buffer;
    int m_tokenPos = 0;
    int m_linePos = 0;
    uint32_t m_tag = 0;  // copies carry it along; nothing here reads it
};

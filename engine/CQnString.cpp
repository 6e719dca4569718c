/*
 * A reference-counted string of single- and double-byte text: each CQnString points at a
 * _STRING_BUFFER shared with its copies, and the buffer deletes itself when its count reaches
 * zero. Methods that change text in place first move to a private copy. Walks step over
 * double-byte characters whole through CharLength. The line and token cursors keep their place
 * between GetFirst and GetNext calls; assignment, Copy and Clear reset them.
 */
#include "engine/CQnString.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

#include "engine/CFPK.h"
#include "platform/Text.h"

namespace {

char g_emptyText[1] = {0};

constexpr int kFormatBufferSize = 1024;

// Bytes of the character at p: 2 for a lead byte followed by its trail byte, else 1. A lead
// byte right before the terminator counts alone, so no walk ever steps over the terminator.
int CharLength(const char* p) {
    return (platform::IsLeadByte(p[0]) && p[1] != 0) ? 2 : 1;
}

// The first `ch` at or after p, double-byte characters skipped whole; null when absent.
const char* FindChar(const char* p, char ch) {
    for (; *p; p += CharLength(p))
        if (*p == ch) return p;
    return nullptr;
}

// Matches are tried only where a character starts, so text that would begin on a trail byte is not
// found.
const char* FindText(const char* p, const char* text) {
    const size_t n = strlen(text);
    for (; *p; p += CharLength(p))
        if (strncmp(p, text, n) == 0) return p;
    return nullptr;
}

// Whether the character at p (of `length` bytes) is one of the characters of `set`.
bool SetHoldsChar(const char* set, const char* p, int length) {
    for (; *set; set += CharLength(set))
        if (CharLength(set) == length && memcmp(set, p, length) == 0) return true;
    return false;
}

// Bytes of the run of set characters at p.
int SpanOfSet(const char* p, const char* set) {
    const char* q = p;
    while (*q && SetHoldsChar(set, q, CharLength(q))) q += CharLength(q);
    return static_cast<int>(q - p);
}

// The first character at or after p that is in the set; null when there is none.
const char* FindSetChar(const char* p, const char* set) {
    for (; *p; p += CharLength(p))
        if (SetHoldsChar(set, p, CharLength(p))) return p;
    return nullptr;
}

// Changes the ASCII letters from..to by `delta`; double-byte characters stay whole.
void ShiftAsciiCase(char* p, char from, char to, int delta) {
    for (; *p; p += CharLength(p))
        if (*p >= from && *p <= to) *p = static_cast<char>(*p + delta);
}

}  // namespace

// ---- _STRING_BUFFER ----

CQnString::_STRING_BUFFER::_STRING_BUFFER() : m_data(g_emptyText) {}

CQnString::_STRING_BUFFER::_STRING_BUFFER(const char* text) : m_data(g_emptyText) {
    const size_t length = text ? strlen(text) : 0;
    if (length == 0) return;
    m_storage = std::make_unique<char[]>(length + 1);
    m_data = m_storage.get();
    memcpy(m_data, text, length + 1);
    m_capacity = m_length = static_cast<int>(length);
}

// The zeros at the start and at the capacity make the text empty, and the one at the capacity
// bounds GetLength's count whatever is written before it.
CQnString::_STRING_BUFFER::_STRING_BUFFER(int capacity) : m_data(g_emptyText) {
    if (capacity <= 0) return;
    m_storage = std::make_unique<char[]>(static_cast<size_t>(capacity) + 1);
    m_data = m_storage.get();
    m_data[0] = 0;
    m_data[capacity] = 0;
    m_capacity = capacity;
}

// All capacity + 1 bytes are copied, including those past the terminator, so the copy has the same
// room; an empty source keeps the shared empty data.
CQnString::_STRING_BUFFER::_STRING_BUFFER(const _STRING_BUFFER& other)
    : _STRING_BUFFER(other.m_capacity) {
    if (m_capacity > 0) memcpy(m_data, other.m_data, static_cast<size_t>(m_capacity) + 1);
    m_length = other.m_length;
}

CQnString::_STRING_BUFFER::~_STRING_BUFFER() = default;

int CQnString::_STRING_BUFFER::Release() {
    const int left = --m_refCount;
    if (left == 0) delete this;
    return left;
}

// ---- construction ----

CQnString::CQnString() : CQnString(Adopt{}, new _STRING_BUFFER()) {}

CQnString::CQnString(const char* text) : CQnString(Adopt{}, new _STRING_BUFFER(text)) {}

CQnString::CQnString(Adopt, _STRING_BUFFER* buffer) : m_buffer(buffer) {
    ++m_buffer->m_refCount;
}

CQnString::CQnString(const CQnString& other) : m_buffer(other.m_buffer), m_tag(other.m_tag) {
    ++m_buffer->m_refCount;
}

// Because other is a by-value copy holding its own reference, Attach never frees the buffer being
// assigned, even in self-assignment.
CQnString& CQnString::operator=(CQnString other) {
    Attach(other.m_buffer);
    m_tokenPos = m_linePos = 0;
    m_tag = other.m_tag;
    return *this;
}

CQnString::~CQnString() {
    m_buffer->Release();
}

// Counting the new buffer before releasing the old keeps a buffer alive when it is attached to the
// string that alone holds it.
void CQnString::Attach(_STRING_BUFFER* buffer) {
    ++buffer->m_refCount;
    _STRING_BUFFER* old = m_buffer;
    m_buffer = buffer;
    old->Release();
}

void CQnString::Copy(const CQnString& other) {
    Attach(new _STRING_BUFFER(*other.m_buffer));
    m_tokenPos = m_linePos = 0;
    m_tag = other.m_tag;
}

void CQnString::Clear() {
    Attach(new _STRING_BUFFER());
    m_tokenPos = m_linePos = 0;
}

bool CQnString::MakePathBuffer() {
    Attach(new _STRING_BUFFER(260));
    return true;
}

bool CQnString::MakeUnique() {
    Attach(new _STRING_BUFFER(*m_buffer));
    m_tokenPos = m_linePos = 0;
    return true;
}

// ---- access ----

char* CQnString::GetBuffer() {
    // The buffer is copied only when shared, so writing through the pointer changes no other
    // string; the stored length stays stale until GetLength runs.
    if (m_buffer->m_refCount > 1) Attach(new _STRING_BUFFER(*m_buffer));
    return m_buffer->m_data;
}

// Any index up to the capacity is read, the terminator slot included; every other index gives
// zero.
char CQnString::operator[](int index) const {
    if (index < 0 || index > m_buffer->m_capacity) return 0;
    return m_buffer->m_data[index];
}

int CQnString::GetLength() const {
    // The terminator at the capacity bounds the count even when a writer forgot its own.
    m_buffer->m_length = static_cast<int>(strnlen(m_buffer->m_data, m_buffer->m_capacity));
    return m_buffer->m_length;
}

bool CQnString::IsEmpty() const {
    return GetLength() == 0;
}

// ---- append ----

CQnString& CQnString::operator+=(CQnString other) {
    if (other.IsEmpty()) return *this;
    if (IsEmpty()) {
        Attach(other.m_buffer);
        return *this;
    }
    // The IsEmpty calls above ran GetLength on both strings, so both m_length values are fresh
    // here.
    const _STRING_BUFFER& a = *m_buffer;
    const _STRING_BUFFER& b = *other.m_buffer;
    // Summing the capacities always leaves room for both texts: "ab" with capacity 2 and "cde"
    // with capacity 3 give a buffer of 5 bytes plus the terminator.
    auto* joined = new _STRING_BUFFER(a.m_capacity + b.m_capacity);
    memcpy(joined->m_data, a.m_data, a.m_length);
    memcpy(joined->m_data + a.m_length, b.m_data, b.m_length);
    joined->m_data[a.m_length + b.m_length] = 0;
    Attach(joined);
    GetLength();
    return *this;
}

CQnString CQnString::operator+(CQnString other) const {
    CQnString result(*this);
    result += other;
    return result;
}

// ---- compare ----

bool CQnString::operator==(const CQnString& other) const {
    // Two empty strings are equal and an empty one never equals a non-empty one; a shared buffer
    // is equal without comparing bytes.
    const bool emptyA = IsEmpty(), emptyB = other.IsEmpty();
    if (emptyA || emptyB) return emptyA && emptyB;
    if (m_buffer == other.m_buffer) return true;
    return strcmp(GetString(), other.GetString()) == 0;
}

// The empty string sorts before every other, so anything is >= an empty string and an empty string
// is >= nothing else.
bool CQnString::operator>=(const CQnString& other) const {
    if (other.IsEmpty()) return true;
    if (IsEmpty()) return false;
    // strcmp compares as unsigned char.
    return strcmp(GetString(), other.GetString()) >= 0;
}

bool CQnString::EqualNoCase(const CQnString& other) const {
    CQnString a, b;
    a.Copy(*this);
    b.Copy(other);
    a.MakeLower();
    b.MakeLower();
    return a == b;
}

// ---- pieces ----

CQnString CQnString::Piece(int start, int count) const {
    // Callers keep start and count inside the text; the length is counted with strlen, so a zero
    // byte inside the piece shortens it.
    if (count <= 0) return CQnString();
    auto* piece = new _STRING_BUFFER(count);
    memcpy(piece->m_data, m_buffer->m_data + start, count);
    piece->m_data[count] = 0;
    piece->m_length = static_cast<int>(strlen(piece->m_data));
    return CQnString(Adopt{}, piece);
}

CQnString CQnString::Left(int count) const {
    if (count <= 0) return CQnString();
    // This uses the stored length, as fresh as the last GetLength call; a count at or past it
    // returns this string sharing its buffer.
    if (count < m_buffer->m_length) return Piece(0, count);
    return *this;
}

CQnString CQnString::Mid(int start) const {
    const int length = GetLength();
    if (start < 0) start = 0;
    if (start >= length) return CQnString();
    return CQnString(m_buffer->m_data + start);
}

CQnString CQnString::Mid(int start, int count) const {
    const int length = GetLength();
    if (start < 0) start = 0;
    if (count <= 0 || start >= length) return CQnString();
    // The count is clipped to the end: "abcdef".Mid(4, 10) gives "ef".
    if (count > length - start) count = length - start;
    return Piece(start, count);
}

int CQnString::Find(char ch, int start) const {
    const int length = GetLength();
    // A start equal to the length searches an empty tail and finds nothing; a negative start
    // searches from the beginning.
    if (length == 0 || start > length) return -1;
    if (start < 0) start = 0;
    const char* p = FindChar(m_buffer->m_data + start, ch);
    return p ? static_cast<int>(p - m_buffer->m_data) : -1;
}

int CQnString::Find(const CQnString& text, int start) const {
    const int length = GetLength();
    if (length == 0 || text.IsEmpty() || start > length) return -1;
    if (start < 0) start = 0;
    const char* p = FindText(m_buffer->m_data + start, text.GetString());
    return p ? static_cast<int>(p - m_buffer->m_data) : -1;
}

// ---- lines ----

CQnString CQnString::GetFirstLine() {
    if (IsEmpty()) return CQnString();
    m_linePos = 0;
    return GetNextLine();
}

// The cursor runs from 0 to length + 1, and only the call that finds it at the length moves it
// past, so "a\nb" gives "a", "b", then empty, and "a\n" gives "a", then an empty last line.
CQnString CQnString::GetNextLine() {
    const int length = GetLength();
    if (m_linePos >= length) {
        if (m_linePos == length) ++m_linePos;
        return CQnString();
    }
    const int start = m_linePos;
    const char* lf = FindChar(m_buffer->m_data + start, '\n');
    if (!lf) {
        m_linePos = length;
        return Mid(start);
    }
    const int end = static_cast<int>(lf - m_buffer->m_data);
    m_linePos = end + 1;
    // One carriage return before the line feed is cut, so CRLF lines come back without it.
    const int cut = (end > start && m_buffer->m_data[end - 1] == '\r') ? 1 : 0;
    return Piece(start, end - start - cut);
}

bool CQnString::IsEndOfLines() const {
    return m_linePos > GetLength();
}

// The count is one more than the line feeds: an empty string counts 1 and "a\n" counts 2, matching
// the empty last line GetNextLine returns.
int CQnString::GetLineCount() const {
    int count = 1;
    for (const char* p = GetString(); *p; p += CharLength(p))
        if (*p == '\n') ++count;
    return count;
}

// Each span is a start offset and a length with the break (LF or CRLF) left out, and a lone CR
// stays in its line; "a\r\nb" gives {0,1} and {3,1}.
int CQnString::GetLineSpans(int maxLines, StringSpan* spans) const {
    if (!spans || maxLines <= 0 || IsEmpty()) return 0;
    const char* text = GetString();
    int count = 0;
    int start = 0;
    int pos = 0;
    while (text[pos] && count < maxLines) {
        int breakLength = 0;
        if (text[pos] == '\n')
            breakLength = 1;
        else if (text[pos] == '\r' && text[pos + 1] == '\n')
            breakLength = 2;
        if (breakLength == 0) {
            pos += CharLength(text + pos);
            continue;
        }
        spans[count++] = {start, pos - start};
        pos += breakLength;
        start = pos;
    }
    if (count < maxLines) spans[count++] = {start, pos - start};
    return count;
}

// ---- tokens ----

CQnString CQnString::GetFirstToken(const CQnString& delimiters) {
    m_tokenPos = SpanOfSet(GetString(), delimiters.GetString());
    return GetNextToken(delimiters);
}

// After a token the cursor skips the whole run of delimiters: in "  a,,b" with " ," the first
// token is "a" and the cursor moves from 3 to 5, then "b" sends it to length + 1. Text ending in
// delimiters gives one more empty token.
CQnString CQnString::GetNextToken(const CQnString& delimiters) {
    const int length = GetLength();
    if (length == 0 || delimiters.IsEmpty() || m_tokenPos > length) return CQnString();
    const int start = m_tokenPos;
    const char* delimiter = FindSetChar(GetString() + start, delimiters.GetString());
    if (!delimiter) {
        m_tokenPos = length + 1;
        return Mid(start);
    }
    const int end = static_cast<int>(delimiter - GetString());
    m_tokenPos = end + SpanOfSet(delimiter, delimiters.GetString());
    return Piece(start, end - start);
}

// ---- editing in place ----

void CQnString::Trim(const CQnString& set) {
    // begin is the run of set characters at the front, and end moves past each character outside
    // the set: "  ab  " with " " keeps bytes 2 to 4, "ab"; text made only of set characters
    // becomes empty.
    if (IsEmpty()) return;
    MakeUnique();
    char* text = m_buffer->m_data;
    const char* chars = set.GetString();
    const int begin = SpanOfSet(text, chars);
    int end = begin;  // just past the last character outside the set
    for (int pos = begin; text[pos];) {
        const int n = CharLength(text + pos);
        pos += n;
        if (!SetHoldsChar(chars, text + pos - n, n)) end = pos;
    }
    memmove(text, text + begin, end - begin);
    text[end - begin] = 0;
    GetLength();
}

// Space, tab and LF are trimmed but not CR, then one pair of enclosing double quotes is removed in
// place, since Trim already made a non-empty buffer private.
void CQnString::TrimUnquote() {
    Trim(" \t\n");
    const int length = GetLength();
    if (length >= 2 && m_buffer->m_data[0] == '"' && m_buffer->m_data[length - 1] == '"') {
        char* text = m_buffer->m_data;
        memmove(text, text + 1, length - 2);
        text[length - 2] = 0;
        GetLength();
    }
}

// Bytes are tested only where a character starts, so a trail byte with the value of an ASCII
// letter is left alone.
void CQnString::MakeLower() {
    if (IsEmpty()) return;
    MakeUnique();
    ShiftAsciiCase(m_buffer->m_data, 'A', 'Z', 'a' - 'A');
}

void CQnString::MakeUpper() {
    if (IsEmpty()) return;
    MakeUnique();
    ShiftAsciiCase(m_buffer->m_data, 'a', 'z', 'A' - 'a');
}

// ---- format ----

CQnString& CQnString::Format(const char* format, ...) {
    char text[kFormatBufferSize];
    text[0] = 0;
    if (format && *format) {
        va_list args;
        va_start(args, format);
        const int n = vsnprintf(text, sizeof text, format, args);
        va_end(args);
        // Output of 1024 bytes or more, or an encoding error, leaves the string empty rather than
        // cut; a null or empty format does too.
        if (n < 0 || n >= kFormatBufferSize) text[0] = 0;
    }
    Attach(new _STRING_BUFFER(text));
    return *this;
}

// ---- archive ----

bool CQnString::LoadFromArchive(const char* entry, const char* archive) {
    // Clearing first leaves the string empty whenever the load fails.
    Clear();
    CFPK reader;
    if (!reader.Create(archive)) return false;
    bool ok = reader.Open(entry);
    if (ok) {
        const int size = reader.GetFileSize();
        if (size > 0) {
            // The size comes from the entry's header; grow with what really arrives so that a
            // damaged header cannot make us allocate gigabytes up front.
            constexpr int kChunk = 1 << 20;
            std::vector<char> text;
            int got = 0;
            while (got < size) {
                const int want = std::min(kChunk, size - got);
                text.resize(static_cast<size_t>(got) + static_cast<size_t>(want) + 1);
                const int n = reader.Read(text.data() + got, want);
                if (n <= 0) break;
                got += n;
            }
            // A short read fails the load; an entry of size 0 succeeds and leaves the string
            // empty.
            ok = got == size;
            if (ok) {
                text.resize(static_cast<size_t>(got) + 1);
                text[static_cast<size_t>(got)] = '\0';
                // The buffer copies up to the first zero byte, so an entry holding one is cut
                // there.
                Attach(new _STRING_BUFFER(text.data()));
            }
        }
        reader.Close();
    }
    reader.Delete();
    return ok;
}

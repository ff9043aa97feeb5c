// A string library of the Visual C++ layout with exactly the interface of the
// host's own vorn_string.dll, and nothing more: the declarations of
// tests/plain_string/include/vorn_string.h, imported from the DLL, no inline
// bodies, and a layout of its own that nothing outside the library can see
// into. Korvel is built
// against it with clang-cl, as against a host's library built elsewhere, to
// prove that the Visual C++ build uses nothing else and that its checks hold
// for any such library.
//
// Its layout differs from both the project's string library and
// tests/plain_string's, so that nothing built against one of them runs
// against it by chance: a text is its length and then a block of its
// characters (12 bytes with the table pointer), a list its number of items
// and then an array of pointers to them (12 bytes), an iterator its position
// and then its list (8 bytes).
//
// Its behaviour is that of tests/plain_string wherever the interface leaves
// it open:
// - toInt() and operator int() read as the C library's atoi does: leading
//   white space, an optional sign, then the digits up to the first other
//   character ("12a" gives 12, "abc" and the empty text 0); a number past the
//   signed 32-bit range gives the nearest end of that range.
// - operator==(text, int) compares toInt() with the number: "01", " 1" and
//   "1x" all equal 1, and the empty text equals 0.
// - split(c, left, right) divides at the last c; without a c, left and right
//   are both empty. The result is the number of parts found (2, or 0).
// - vorn_stringlist(text, separator): the empty text gives one empty item.
// - arg(): a placeholder is '%' and one digit from 1 to 9; only the first
//   occurrence of the lowest-numbered one is replaced.
// - A null pointer gives the empty text.
// - toString('\0') joins the items with nothing between them.
// An operation that cannot allocate throws std::bad_alloc from inside the
// library.
#pragma once

#if defined(PLAIN_STRING_BUILDING)
#define PLAIN_STRING_API __declspec(dllexport)
#else
#define PLAIN_STRING_API __declspec(dllimport)
#endif

class PLAIN_STRING_API vorn_string {
  public:
    vorn_string();
    vorn_string(const char* text);  // NOLINT: implicit, as callers rely on
    vorn_string(const vorn_string& other);
    vorn_string(int value, char fill, unsigned int width, int base);
    virtual ~vorn_string();
    vorn_string& operator=(const char* text);
    vorn_string& operator=(const vorn_string& other);

    vorn_string arg(const vorn_string& text) const;
    vorn_string arg(int value, char fill, unsigned int width, int base) const;
    unsigned int length() const;
    operator const char*() const;
    int toInt() const;
    operator int() const;
    int split(char separator, vorn_string& left, vorn_string& right) const;
    vorn_string& operator+=(const vorn_string& other);

  private:
    unsigned int length_;
    char* text_;  // length_ + 1 bytes, owned
};

PLAIN_STRING_API const vorn_string operator+(const vorn_string& left, const vorn_string& right);
PLAIN_STRING_API const vorn_string operator+(const vorn_string& left, const char* right);
PLAIN_STRING_API const vorn_string operator+(const char* left, const vorn_string& right);
PLAIN_STRING_API bool operator==(const vorn_string& text, const char* other);
PLAIN_STRING_API bool operator==(const vorn_string& text, int number);

class vorn_stringlist;

class PLAIN_STRING_API vorn_stringlistIterator {
  public:
    vorn_string& operator*() const;
    bool operator!=(const vorn_stringlistIterator& other) const;
    // Its result is never used, so it has none.
    void operator++();

  private:
    friend class vorn_stringlist;
    vorn_stringlistIterator(const vorn_stringlist* list, unsigned int position);

    unsigned int position_;
    const vorn_stringlist* list_;
};

class PLAIN_STRING_API vorn_stringlist {
  public:
    vorn_stringlist();
    vorn_stringlist(const vorn_stringlist& other);
    vorn_stringlist(const vorn_string& text, char separator);
    virtual ~vorn_stringlist();
    vorn_stringlist& operator=(const vorn_stringlist&) = delete;

    vorn_stringlist& operator<<(const vorn_string& item);
    vorn_string toString(char separator);
    const vorn_stringlistIterator begin();
    const vorn_stringlistIterator end();

  private:
    friend class vorn_stringlistIterator;

    unsigned int count_;
    vorn_string** items_;  // room for count_ rounded up to a power of two, owned with the items
};

// A string library with exactly the interface of the host's own
// vorn_string.dll, and nothing more: no inline bodies, no operation beyond
// those the panels may rely on, and a layout of its own that nothing outside
// the library can see into. The panels are built and tested against it to
// prove that they use nothing else.
//
// Its behaviour differs on purpose from the project's own string library
// wherever the interface leaves it open:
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
#pragma once

class vorn_string {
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
    void* text_;
};

const vorn_string operator+(const vorn_string& left, const vorn_string& right);
const vorn_string operator+(const vorn_string& left, const char* right);
const vorn_string operator+(const char* left, const vorn_string& right);
bool operator==(const vorn_string& text, const char* other);
bool operator==(const vorn_string& text, int number);

class vorn_stringlistIterator {
  public:
    vorn_string& operator*() const;
    bool operator!=(const vorn_stringlistIterator& other) const;
    // Its result is never used, so it has none.
    void operator++();

  private:
    friend class vorn_stringlist;
    vorn_stringlistIterator(void* items, unsigned int position);

    void* items_;
    unsigned int position_;
};

class vorn_stringlist {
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
    void* items_;
};

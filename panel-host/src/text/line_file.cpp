/*
 * Cuts the bytes of a file or a stream into numbered lines for a sink, holding no more than a
 * chunk and one unfinished line. Both readers wrap their input as a ByteSource and hand it to a
 * LineCutter: cut() reads chunk after chunk, take() splits each at its newlines and carries an
 * unfinished line over in pending_, and give() numbers the line and notes whether the sink wants
 * more. A sink that stops early is no problem and yields nullopt.
 */
#include "text/line_file.h"

#include <vector>

#include "kit/regular_file.h"
#include "text/counted.h"
#include "text/line_words.h"
#include "text/located_message.h"

namespace vorn::panelhost {

namespace {

// The bytes read at a time.
constexpr std::size_t kChunkBytes = 64 * 1024;

// Reads up to `room` bytes into `into`: the count, 0 at the end; false on an
// error.
using ByteSource = std::function<bool(char* into, std::size_t room, std::size_t& got)>;

std::string tooLarge(const LineLimits& limits, const std::string& noun) {
    return "is larger than " + kit::byteCountText(limits.mostFileBytes) + ", the most a " + noun +
           " may hold";
}

// Cuts what `source` gives into lines for `sink`, within `limits`.
class LineCutter {
  public:
    // Keeps references only, so the sink, limits and noun must outlive the cutter; both readers
    // use it as a temporary within one return statement.
    LineCutter(const LineSink& sink, const LineLimits& limits, const std::string& noun)
        : sink_(sink), limits_(limits), noun_(noun) {}

    std::optional<LineFileProblem> cut(const ByteSource& source) {
        std::vector<char> chunk(kChunkBytes);
        for (;;) {
            std::size_t got = 0;
            if (!source(chunk.data(), chunk.size(), got)) {
                return LineFileProblem{0, "read error after line " + std::to_string(number_ - 1)};
            }
            if (got == 0) {
                break;
            }
            read_ += got;
            // Counted before the chunk is cut, so no line of the chunk that passes the limit
            // reaches the sink. A stream has no other size check, and a file may grow after its
            // own.
            if (read_ > limits_.mostFileBytes) {
                return LineFileProblem{0, tooLarge(limits_, noun_)};
            }
            if (std::optional<LineFileProblem> problem =
                    take(std::string_view(chunk.data(), got))) {
                return problem;
            }
            if (stopped_) {
                return std::nullopt;
            }
        }
        // Gives a last line without a line end; input ending in "\n" leaves pending_ empty, so no
        // extra empty line follows.
        if (!pending_.empty()) {
            give(pending_);
        }
        return std::nullopt;
    }

  private:
    // Takes the bytes of one chunk: the lines they end, and the start of the
    // next.
    std::optional<LineFileProblem> take(std::string_view bytes) {
        while (!bytes.empty() && !stopped_) {
            const std::size_t end = bytes.find('\n');
            const std::string_view piece = bytes.substr(0, end);
            // Checked before appending, so pending_ never outgrows the limit: with a limit of 10
            // and 8 bytes pending, a piece of 2 passes and one of 3 is refused.
            if (pending_.size() + piece.size() > limits_.mostLineBytes) {
                return LineFileProblem{number_, "the line is longer than " +
                                                    kit::byteCountText(limits_.mostLineBytes) +
                                                    ", the most a line may hold; the " + noun_ +
                                                    " is read no further"};
            }
            if (end == std::string_view::npos) {
                pending_.append(piece);
                return std::nullopt;
            }
            if (pending_.empty()) {
                // A line that lies whole in the chunk goes to the sink uncopied; its view holds
                // only during that call, as the next read overwrites the chunk.
                give(piece);
            } else {
                pending_.append(piece);
                give(pending_);
                pending_.clear();
            }
            bytes.remove_prefix(end + 1);
        }
        return std::nullopt;
    }

    void give(std::string_view line) {
        stopped_ = !sink_(number_ == 1 ? withoutByteOrderMark(line) : line, number_);
        ++number_;
    }

    const LineSink& sink_;
    const LineLimits& limits_;
    const std::string& noun_;
    std::string pending_;  // the line read so far, when a chunk ends inside it
    std::uint64_t read_ = 0;
    int number_ = 1;
    bool stopped_ = false;  // the sink takes no more lines
};

}  // namespace

std::string linesThatCannotBeRead(std::size_t wrongLines) {
    // Exactly 100 wrong lines are still counted; 101 gives "more than 100".
    if (wrongLines > kMostWrongLinesTold) {
        const std::string most = std::to_string(kMostWrongLinesTold);
        return "more than " + most + " lines that cannot be read, the first " + most +
               " of them told above";
    }
    return counted(wrongLines, "line") + " that cannot be read";
}

std::string LineFileProblem::told(const std::string& name) const {
    if (line > 0) {
        return locatedMessage(Location{name, line}, Severity::error, what);
    }
    return "panel-host: " + name + ": " + what;
}

std::optional<LineFileProblem> readLineFile(const std::string& path, const std::string& noun,
                                            const LineSink& sink, const LineLimits& limits) {
    kit::RegularFile file(path);
    if (!file.isOpen()) {
        const bool unopened =
            file.kind() == kit::FileKind::regular || file.kind() == kit::FileKind::missing;
        return LineFileProblem{
            0, unopened ? "cannot open the " + noun : kit::notARegularFile(file.kind(), noun)};
    }
    if (file.size() > limits.mostFileBytes) {
        return LineFileProblem{0, tooLarge(limits, noun)};
    }
    return LineCutter(sink, limits, noun)
        .cut([&file](char* into, std::size_t room, std::size_t& got) {
            got = file.read(into, room);
            return !file.failed();
        });
}

std::optional<LineFileProblem> readLineStream(std::istream& in, const std::string& noun,
                                              const LineSink& sink, const LineLimits& limits) {
    return LineCutter(sink, limits, noun)
        .cut([&in](char* into, std::size_t room, std::size_t& got) {
            in.read(into, static_cast<std::streamsize>(room));
            got = static_cast<std::size_t>(in.gcount());
            // A short last read sets eofbit and failbit but not badbit, so its bytes still count,
            // and the next read gives 0, which ends the loop.
            return !in.bad();
        });
}

}  // namespace vorn::panelhost

/*
 * Decides which C++ object layout a panel library uses by reading its format and imports, without
 * loading it. Findings from the file are weighed against the layout asked for, and the host's own
 * layout is the last resort. A conflict between them, or a layout this host cannot drive, ends in
 * a LoadError. The evidence is carried along as text, so that messages can say why a layout was
 * taken.
 */
#include "kit/panel_layout.h"

#include <cctype>

#include "kit/module_file.h"
#include "kit/panel_library.h"
#include "vorn/visual_cpp_layout.h"

namespace vorn::kit {

namespace {

// What one imported name or DLL says of the layout of the module that
// imports it: a C++ name as Visual C++ or as GCC spells it, or the C++
// runtime DLL of either compiler.
std::optional<PanelLayout> layoutOfName(const std::string& name) {
    // Visual C++ starts its decorated names with a question mark, as in ?f@@YAXXZ, and GCC with
    // _Z, as in _Z1fv. The size tests keep a bare prefix from counting as a name.
    if (name.size() > 1 && name[0] == '?') {
        return PanelLayout::visualCpp;
    }
    if (name.size() > 2 && name[0] == '_' && name[1] == 'Z') {
        return PanelLayout::gcc;
    }
    return std::nullopt;
}

std::string lowerCase(std::string text) {
    for (char& c : text) {
        // The cast to unsigned char is needed because tolower is undefined for negative values
        // other than EOF, which a signed char can hold.
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return text;
}

std::optional<PanelLayout> layoutOfRuntime(const std::string& module) {
    // Windows ignores case in DLL names, so MSVCP140.dll and msvcp140.dll must count alike. Each
    // rfind from position 0 tests a prefix only, which leaves the version digits free to vary.
    const std::string name = lowerCase(module);
    if (name.rfind("libstdc++", 0) == 0 || name.rfind("libgcc_s", 0) == 0) {
        return PanelLayout::gcc;
    }
    if (name.rfind("msvcp", 0) == 0 || name.rfind("vcruntime", 0) == 0) {
        return PanelLayout::visualCpp;
    }
    return std::nullopt;
}

// The first witness of each layout among the imports.
struct Witnesses {
    std::string visualCpp;
    std::string gcc;

    void note(std::optional<PanelLayout> layout, const std::string& witness) {
        // An absent layout selects gcc here, but the test below then stores nothing.
        std::string& first = layout == PanelLayout::visualCpp ? visualCpp : gcc;
        if (layout && first.empty()) {
            first = witness;
        }
    }
};

std::string evidenceOf(PanelLayout layout, const std::string& witness, bool isName) {
    const std::string compiler = layout == PanelLayout::visualCpp ? "Visual C++" : "GCC";
    return isName ? "the " + compiler + " names it imports, such as " + witness
                  : "the " + compiler + " runtime it imports, " + witness;
}

}  // namespace

const char* layoutWord(PanelLayout layout) noexcept {
    return layout == PanelLayout::visualCpp ? "msvc" : "gcc";
}

const char* layoutName(PanelLayout layout) noexcept {
    return layout == PanelLayout::visualCpp ? "the Visual C++ layout" : "the GCC layout";
}

std::optional<PanelLayout> layoutNamed(std::string_view word) noexcept {
    for (const PanelLayout layout : {PanelLayout::gcc, PanelLayout::visualCpp}) {
        // Compared with what layoutWord gives, so the two functions cannot drift apart. The match
        // is exact: "msvc" is found, "MSVC" is not.
        if (word == layoutWord(layout)) {
            return layout;
        }
    }
    return std::nullopt;
}

PanelLayout hostLayout() noexcept {
#if defined(_MSC_VER)
    return PanelLayout::visualCpp;
#else
    return PanelLayout::gcc;
#endif
}

bool drivesLayout(PanelLayout layout) noexcept {
#if defined(VORN_VISUAL_CPP_LAYOUT_REACHABLE)
    // A 32-bit Windows host reaches a Visual C++ panel through its view.
    return layout == hostLayout() || layout == PanelLayout::visualCpp;
#else
    return layout == hostLayout();
#endif
}

LayoutFinding findLayout(const std::string& path) {
    const ModuleFile file = readModuleFile(path);
    LayoutFinding finding;
    switch (file.format) {
        // A file that cannot be read or recognised yields no layout instead of an exception, so
        // chooseLayout goes on with the layout asked for or the host's own.
        case ModuleFile::Format::unreadable:
            finding.evidence = "the file cannot be read";
            return finding;
        case ModuleFile::Format::unknown:
            finding.evidence = "the file is neither a Windows module nor an ELF object";
            return finding;
        case ModuleFile::Format::elf:
            finding.layout = PanelLayout::gcc;
            finding.evidence = "its format: ELF knows only the GCC layout";
            return finding;
        case ModuleFile::Format::windows:
            break;
    }
    Witnesses names;
    Witnesses runtimes;
    for (const ModuleFile::Import& import : file.imports) {
        runtimes.note(layoutOfRuntime(import.module), import.module);
        for (const std::string& name : import.names) {
            names.note(layoutOfName(name), name);
        }
    }
    // One witness of either kind is enough. A module that imports both ?f@@YAXXZ and
    // libgcc_s_seh-1.dll sets both flags and so counts as contradictory.
    const bool visualCpp = !names.visualCpp.empty() || !runtimes.visualCpp.empty();
    const bool gcc = !names.gcc.empty() || !runtimes.gcc.empty();
    if (visualCpp && gcc) {
        // The layout stays unset, so chooseLayout accepts such a file only when the caller names
        // one.
        finding.contradictory = true;
        finding.evidence = "it imports C++ names or runtimes of both layouts, such as " +
                           (names.visualCpp.empty() ? runtimes.visualCpp : names.visualCpp) +
                           " and " + (names.gcc.empty() ? runtimes.gcc : names.gcc);
    } else if (visualCpp || gcc) {
        // Just one flag is set here, so testing visualCpp alone settles the layout. An imported
        // name is quoted in preference to a runtime DLL.
        const PanelLayout layout = visualCpp ? PanelLayout::visualCpp : PanelLayout::gcc;
        const std::string& name = visualCpp ? names.visualCpp : names.gcc;
        const std::string& runtime = visualCpp ? runtimes.visualCpp : runtimes.gcc;
        finding.layout = layout;
        finding.evidence =
            name.empty() ? evidenceOf(layout, runtime, false) : evidenceOf(layout, name, true);
    } else {
        finding.evidence = "it imports no C++ name or runtime of either layout";
    }
    return finding;
}

std::string describe(const LayoutChoice& choice) {
    return std::string(layoutName(choice.layout)) + " (" + choice.how + ")";
}

LayoutChoice chooseLayout(const std::string& path, std::optional<PanelLayout> asked) {
    const LayoutFinding finding = findLayout(path);
    // A clear finding is not overridden by the request: asking for msvc on a file found to be gcc
    // is refused.
    if (finding.layout && asked && *finding.layout != *asked) {
        throw LoadError(path + " has " + layoutName(*finding.layout) + " (from " +
                        finding.evidence + "), not " + layoutName(*asked) + " that was asked for");
    }
    if (finding.contradictory && !asked) {
        throw LoadError(path + " shows no one layout: " + finding.evidence +
                        "; name the layout to drive it with");
    }
    LayoutChoice choice;
    if (finding.layout) {
        choice.layout = *finding.layout;
        choice.how = (asked ? "as asked, and from " : "from ") + finding.evidence;
    } else if (asked) {
        choice.layout = *asked;
        choice.how = "as asked; " + finding.evidence;
    } else {
        // Reached only when nothing was asked and the imports were silent, since contradictory
        // ones have thrown above.
        choice.layout = hostLayout();
        choice.how = "assumed, as this host's own: " + finding.evidence;
    }
    // Tested last, so that it covers a layout found, asked for or assumed.
    if (!drivesLayout(choice.layout)) {
        throw LoadError(path + ": this host, built with " + layoutName(hostLayout()) +
                        ", cannot drive a library of " + layoutName(choice.layout) + " (" +
                        choice.how + ")");
    }
    return choice;
}

}  // namespace vorn::kit

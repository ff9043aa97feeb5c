# Writes OUTPUT, a C++ source that holds each file as an array of bytes and
# gives it by the function named beside it, as declared in HEADER.
#   cmake -DOUTPUT=page_assets.cpp -DHEADER=serve/page_assets.h
#         -DFILES="pageHtml=index.html;pageStyle=page.css" -P embed_files.cmake
set(source "// Made by embed_files.cmake from the files it names; do not edit.\n")
string(APPEND source "#include \"${HEADER}\"\n\nnamespace vorn::panelhost {\n")
foreach(pair IN LISTS FILES)
  string(FIND "${pair}" "=" equals)
  string(SUBSTRING "${pair}" 0 ${equals} function)
  math(EXPR start "${equals} + 1")
  string(SUBSTRING "${pair}" ${start} -1 file)
  file(READ "${file}" bytes HEX)
  string(LENGTH "${bytes}" digits)
  math(EXPR size "${digits} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${bytes}")
  # Lines of 16 bytes, each written in 7 characters.
  string(REPEAT "." 112 line)
  string(REGEX REPLACE "(${line})" "\\1\n    " bytes "${bytes}")
  string(APPEND source "\nnamespace {\nconst char ${function}Bytes[${size} + 1] = {\n    ${bytes}'\\0'};\n}  // namespace\n")
  string(APPEND source "std::string_view ${function}() {\n    return {${function}Bytes, ${size}};\n}\n")
endforeach()
string(APPEND source "\n}  // namespace vorn::panelhost\n")
file(WRITE "${OUTPUT}.new" "${source}")
file(COPY_FILE "${OUTPUT}.new" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.new")

# The library's version block: a VS_VERSIONINFO resource generated at build time from the project
# version and linked into VorelTrend in a section of its own, where HoleOCXNamen reads it back.
#
# Included from CMakeLists.txt it adds the generated source to VorelTrend; run with -P it writes
# that source (VOREL_VERSION_OUTPUT, VOREL_VERSION, VOREL_VERSION_SECTION).

if(NOT CMAKE_SCRIPT_MODE_FILE)
  set(_vorel_block_cpp ${CMAKE_BINARY_DIR}/generated/version_block.cpp)
  add_custom_command(
    OUTPUT ${_vorel_block_cpp}
    COMMAND ${CMAKE_COMMAND}
            -DVOREL_VERSION_OUTPUT=${_vorel_block_cpp}
            -DVOREL_VERSION=${PROJECT_VERSION}
            -DVOREL_VERSION_SECTION=.vorel_version
            -P ${CMAKE_CURRENT_LIST_FILE}
    DEPENDS ${CMAKE_CURRENT_LIST_FILE}
    COMMENT "Generating the version block of VorelTrend ${PROJECT_VERSION}"
    VERBATIM)
  target_sources(VorelTrend PRIVATE ${_vorel_block_cpp})
  return()
endif()

# ---- Script mode: little-endian words, UTF-16 text and nodes as strings of hexadecimal digits.

function(_vb_word out value)
  math(EXPR lo "${value} & 255" OUTPUT_FORMAT HEXADECIMAL)
  math(EXPR hi "(${value} >> 8) & 255" OUTPUT_FORMAT HEXADECIMAL)
  string(SUBSTRING "${lo}" 2 -1 lo)
  string(SUBSTRING "${hi}" 2 -1 hi)
  foreach(v lo hi)
    string(LENGTH "${${v}}" n)
    if(n EQUAL 1)
      set(${v} "0${${v}}")
    endif()
  endforeach()
  set(${out} "${lo}${hi}" PARENT_SCOPE)
endfunction()

function(_vb_dword out value)
  math(EXPR low "${value} & 65535")
  math(EXPR high "(${value} >> 16) & 65535")
  _vb_word(a ${low})
  _vb_word(b ${high})
  set(${out} "${a}${b}" PARENT_SCOPE)
endfunction()

# ASCII text as UTF-16LE with its terminating zero.
function(_vb_utf16 out text)
  string(HEX "${text}" hex)
  string(REGEX REPLACE "(..)" "\\100" hex "${hex}")
  set(${out} "${hex}0000" PARENT_SCOPE)
endfunction()

function(_vb_pad out hex)
  string(LENGTH "${hex}" n)
  math(EXPR rest "${n} % 8")
  while(NOT rest EQUAL 0)
    string(APPEND hex "00")
    string(LENGTH "${hex}" n)
    math(EXPR rest "${n} % 8")
  endwhile()
  set(${out} "${hex}" PARENT_SCOPE)
endfunction()

# One node: wLength, wValueLength, wType, key, padding, value, padding, children.
function(_vb_node out key value_hex value_length type children_hex)
  _vb_utf16(key_hex "${key}")
  _vb_word(vl ${value_length})
  _vb_word(ty ${type})
  _vb_pad(head "000000000000${key_hex}")
  set(body "${head}${value_hex}")
  if(NOT children_hex STREQUAL "")
    _vb_pad(body "${body}")
    string(APPEND body "${children_hex}")
  endif()
  string(LENGTH "${body}" n)
  math(EXPR bytes "${n} / 2")
  _vb_word(len ${bytes})
  string(SUBSTRING "${body}" 12 -1 rest)
  _vb_pad(node "${len}${vl}${ty}${rest}")
  set(${out} "${node}" PARENT_SCOPE)
endfunction()

function(_vb_string out key text)
  _vb_utf16(value "${text}")
  string(LENGTH "${text}" chars)
  math(EXPR chars "${chars} + 1")
  _vb_node(node "${key}" "${value}" ${chars} 1 "")
  set(${out} "${node}" PARENT_SCOPE)
endfunction()

string(REPLACE "." ";" _parts "${VOREL_VERSION}.0.0.0")
list(GET _parts 0 _major)
list(GET _parts 1 _minor)
list(GET _parts 2 _patch)
list(GET _parts 3 _tweak)

set(_strings "")
foreach(entry
    "CompanyName=Vorel Maschinenbau"
    "FileDescription=VorelTrend trend chart control"
    "FileVersion=${VOREL_VERSION}"
    "InternalName=VorelTrend"
    "OriginalFilename=VorelTrend.ocx"
    "ProductName=VorelTrend"
    "ProductVersion=${VOREL_VERSION}")
  string(FIND "${entry}" "=" eq)
  string(SUBSTRING "${entry}" 0 ${eq} key)
  math(EXPR from "${eq} + 1")
  string(SUBSTRING "${entry}" ${from} -1 text)
  _vb_string(node "${key}" "${text}")
  string(APPEND _strings "${node}")
endforeach()
# German, Unicode: 0x0407 and code page 1200, listed as 040704B0.
_vb_node(_table "040704B0" "" 0 1 "${_strings}")
_vb_node(_string_info "StringFileInfo" "" 0 1 "${_table}")
_vb_dword(_translation 0x04B00407)
_vb_node(_var "Translation" "${_translation}" 4 0 "")
_vb_node(_var_info "VarFileInfo" "" 0 1 "${_var}")

math(EXPR _ms "(${_major} << 16) | ${_minor}")
math(EXPR _ls "(${_patch} << 16) | ${_tweak}")
set(_fixed "")
# Signature, structure version, file and product version, flags mask, flags, OS (NT, 32 bit),
# type (DLL), subtype, date.
foreach(v 0xFEEF04BD 0x00010000 ${_ms} ${_ls} ${_ms} ${_ls} 0x3F 0 0x00040004 2 0 0 0)
  _vb_dword(d ${v})
  string(APPEND _fixed "${d}")
endforeach()
_vb_node(_root "VS_VERSION_INFO" "${_fixed}" 52 0 "${_string_info}${_var_info}")

string(REGEX REPLACE "(..)" "0x\\1," _bytes "${_root}")
string(REGEX REPLACE "((0x..,){16})" "\\1\n    " _bytes "${_bytes}")
file(WRITE "${VOREL_VERSION_OUTPUT}.tmp"
"// Generated from the project version; do not edit.
// The version block of the library, read back through its own section by HoleOCXNamen.
namespace vorel {
[[gnu::used, gnu::section(\"${VOREL_VERSION_SECTION}\"), gnu::aligned(4)]] extern const unsigned char kVersionBlock[] = {
    ${_bytes}};
}  // namespace vorel
")
file(COPY_FILE "${VOREL_VERSION_OUTPUT}.tmp" "${VOREL_VERSION_OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${VOREL_VERSION_OUTPUT}.tmp")

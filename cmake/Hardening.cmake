# Debian's hardening flags for the Linux build, whose programs the .deb
# carries: what `DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags`
# gives (fortified libc calls, the strong stack protector, read-only
# relocations bound at start), position independent executables, and, where
# the compiler has them, the stack clash and control flow protections that
# newer dpkg releases add by default (a program is marked as control flow
# protected only when the C library's start files are too, which Debian 12's
# are not). `hardening-check` (devscripts) reads them back from the packaged
# programs (tests/package).
#
# Not in the sanitized build, whose runtime replaces the fortified calls;
# _FORTIFY_SOURCE only in the optimized builds: without optimization it does
# nothing but warn.
# Under _FORTIFY_SOURCE, glibc's calls whose result matters warn when it is
# dropped, even cast to void: the code writes (void)! for the few it drops.
include(CheckCXXCompilerFlag)
include(CheckPIESupported)

if(WIN32 OR KORVANE_SANITIZE OR NOT CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  return()
endif()

add_compile_options(-fstack-protector-strong -Wformat -Werror=format-security
                    "$<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:-U_FORTIFY_SOURCE;-D_FORTIFY_SOURCE=2>")
foreach(flag -fstack-clash-protection -fcf-protection)
  string(MAKE_C_IDENTIFIER "KORVANE_HAS${flag}" supported)
  check_cxx_compiler_flag(${flag} ${supported})
  if(${supported})
    add_compile_options(${flag})
  endif()
endforeach()

set(CMAKE_POSITION_INDEPENDENT_CODE ON)
check_pie_supported(LANGUAGES CXX)
add_link_options(-Wl,-z,relro -Wl,-z,now)

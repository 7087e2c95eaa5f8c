# The project's units, each listed once. The top-level CMakeLists.txt, the
# fuzzer and the benchmarks take their sources from here, and so does the
# page's WebAssembly build (scripts/web.sh), which asks for a list with
#   cmake -DLIST=LINK -P cmake/sources.cmake
# Paths are relative to the source tree.

# The portable core: the link rules, the plan and its preview, the texts,
# the display rule, Unicode and the error types. No platform header.
set(BRANCHLET_LINK_SOURCES
  src/core/unicode.cpp
  src/core/text.cpp
  src/core/urlparse.cpp
  src/core/uri.cpp
  src/core/question.cpp
  src/core/launch_plan.cpp
  src/core/link_preview.cpp)
# The rest of the core: the launch flow over a platform's services, the
# Windows path rules of the install, the command line's own reading, the
# help text, the Steam session over each platform's steam_platform unit,
# the --inspect report, the lines of --check, the reader of Valve's
# key-value files, and the freedesktop.org desktop entry.
set(BRANCHLET_CORE_SOURCES
  ${BRANCHLET_LINK_SOURCES}
  src/core/launch_flow.cpp
  src/core/install_paths.cpp
  src/core/command_line.cpp
  src/core/help_text.cpp
  src/core/steam_session.cpp
  src/core/app_report.cpp
  src/core/check_report.cpp
  src/core/vdf.cpp
  src/core/desktop_entry.cpp)

# The Windows layer.
set(BRANCHLET_WINDOWS_SOURCES
  src/windows/lazy_windows.cpp
  src/windows/console_windows.cpp
  src/windows/system_message_windows.cpp
  src/windows/shell_windows.cpp
  src/windows/message_box_windows.cpp
  src/windows/registry_windows.cpp
  src/windows/install_windows.cpp
  src/windows/link_turn_windows.cpp
  src/windows/steam_platform_windows.cpp
  src/windows/launch_windows.cpp
  src/windows/foreground_windows.cpp
  src/windows/check_windows.cpp)

# What every Windows program of the project that runs our units links: the
# ends of the C++ library's failure paths, the exe being built without
# exceptions.
set(BRANCHLET_RUNTIME_SOURCES
  src/windows/noexcept_runtime.cpp)
# The entry, the same on every platform (over src/core/platform.h).
set(BRANCHLET_ENTRY_SOURCES
  src/main.cpp)
# The Windows entry, and its own start-up code in place of mingw-w64's.
set(BRANCHLET_WINDOWS_ENTRY_SOURCES
  src/windows/entry_windows.cpp
  src/windows/startup.cpp)
# The Linux layer: the GTK message box and the one-link lock.
# The Linux layer: the platform operations, the GTK message box and the
# one-link lock.
set(BRANCHLET_LINUX_SOURCES
  src/linux/console_linux.cpp
  src/linux/steam_files_linux.cpp
  src/linux/steam_platform_linux.cpp
  src/linux/launch_linux.cpp
  src/linux/xdg_linux.cpp
  src/linux/install_linux.cpp
  src/linux/check_linux.cpp
  src/linux/message_box_linux.cpp
  src/linux/link_turn_linux.cpp)
# The Linux entry.
set(BRANCHLET_LINUX_ENTRY_SOURCES
  src/linux/entry_linux.cpp)

if(CMAKE_SCRIPT_MODE_FILE)
  string(JOIN " " sources ${BRANCHLET_${LIST}_SOURCES})
  execute_process(COMMAND ${CMAKE_COMMAND} -E echo "${sources}")
endif()

# Budgets of the shipped executable, checked without timing anything:
#  - Windows GUI subsystem;
#  - no C++ unwinder, personality routine or __cxa_throw (read from the
#    link map, MAP);
#  - imports only KERNEL32.dll and msvcrt.dll (advapi32, user32 and shell32
#    are bound lazily, from the system directory);
#  - at most 96 KiB (98,304 bytes): the release build measured 83,968
#    bytes (82 KiB): 70,144 for the link handler itself (built without
#    exceptions, with LTO and -Oz, PNG icon images, packed Unicode tables
#    and its own entry point, see docs/performance.md), about 3.5 KB for
#    the guards of the question box and 9 KB for --check; then 90,112
#    (88 KiB) once every box was checked against its screen, a Yes taken
#    only from deliberate input, long values cut to a line, and --check
#    reading as the launch reads and escaping what it prints (about 4.5 KB
#    in all), 92,160 with the launch flow over a platform's services, and
#    96,256 (94 KiB) once no piece of a long link is held decoded (views
#    and trims on the escaped text, refused values read in parts for their
#    message, runs of blanks passed over whole: about 4 KB). The headroom
#    is for a compiler update and small mends, not
#    for a library: a build that grows past this has pulled in something
#    it does not need.
set(BUDGET 98304)
execute_process(COMMAND ${OBJDUMP} -p ${EXE} OUTPUT_VARIABLE dump RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "objdump failed on ${EXE}")
endif()
if(NOT dump MATCHES "Subsystem[ \t]+00000002")
  message(FATAL_ERROR "${EXE} is not a Windows GUI program")
endif()
string(REGEX MATCHALL "DLL Name: [^\n]+" imports "${dump}")
foreach(entry IN LISTS imports)
  string(REPLACE "DLL Name: " "" dll "${entry}")
  string(TOLOWER "${dll}" dll)
  if(NOT dll STREQUAL "kernel32.dll" AND NOT dll STREQUAL "msvcrt.dll")
    message(FATAL_ERROR "${EXE} imports ${dll}; only KERNEL32.dll and msvcrt.dll are allowed")
  endif()
endforeach()
# Nothing in the program throws, so nothing may bring the C++ exception
# machinery back (a compiler or library update, a throwing helper): the
# linker's map names every global symbol it kept; the exe itself is stripped.
if(NOT EXISTS "${MAP}")
  message(FATAL_ERROR "no link map of ${EXE} at ${MAP}")
endif()
file(STRINGS "${MAP}" thrown REGEX
  "^[ \t]+0x[0-9a-f]+[ \t]+(__cxa_(allocate_exception|throw|rethrow|begin_catch|end_catch)|__gxx_personality_[a-z0-9]+|_Unwind_[A-Za-z]+)$")
if(thrown)
  string(REGEX REPLACE "[ \t]+0x[0-9a-f]+[ \t]+" "" names "${thrown}")
  string(REPLACE ";" ", " names "${names}")
  message(FATAL_ERROR "${EXE} links the C++ exception machinery: ${names}")
endif()
file(SIZE ${EXE} size)
if(size GREATER BUDGET)
  message(FATAL_ERROR "${EXE} is ${size} bytes, over its budget of ${BUDGET}")
endif()
message(STATUS "imports: ${imports}; size ${size} of ${BUDGET} bytes")

# Every target of the project compiles with the same strict warnings.
add_compile_options(
  -Wall -Wextra -Wpedantic
  -Wshadow -Wnon-virtual-dtor -Wcast-align -Wunused -Woverloaded-virtual
  -Wnull-dereference -Wdouble-promotion -Wformat=2 -Wimplicit-fallthrough)

# Warnings become errors only in the developers' and CI's builds: a packager's
# newer or older compiler may warn where ours does not, and that must not stop
# a user from building.
option(TELVOR_WERROR "Treat compiler warnings as errors" OFF)
if(TELVOR_WERROR)
  add_compile_options(-Werror)
endif()

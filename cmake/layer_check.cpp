// The one source of every layer-check library (cmake/TelvorModule.cmake):
// what is checked is the library linked in whole beside it.

// Placeholder until the overlay services are built: the library exists so
// that the build and install layout are in place.
extern "C" int telvorOverlayVersion() { return 0; }

// The HTTP client is tested against the fake server of the AI tests; it is built into
// this binary from its one source.
#include "../ai/fake_ai_server.cpp"

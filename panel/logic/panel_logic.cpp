// The panel's rules that need no Qt: each unit of this folder stands on its own and
// is driven directly by the tests (also under the sanitizers).

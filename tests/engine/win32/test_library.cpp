// A library for the shared-library tests: two exports, and a counter that shows whether two opens share
// one loaded copy.
extern "C" __declspec(dllexport) int quorvane_test_answer()
{
    return 42;
}

extern "C" __declspec(dllexport) int quorvane_test_next()
{
    static int counter = 0;
    return ++counter;
}

// Links what zelmor links and does nothing: the build reads its load list to
// name every library in the third-party notices.
int main()
{
    return 0;
}

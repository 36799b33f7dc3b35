vec4 shade()
{
    return undeclaredThing;
}

// A stand-in for another plug-in built on Debian's shared Protocol Buffers
// runtime: loading it registers its Params.proto in that runtime's pool.
#include "Params.pb.h"

extern "C" __attribute__ ((visibility ("default"))) int foreignParamsRoundTrip()
{
    foreign::Params params;
    params.set_gain (0.5f);
    params.set_name ("foreign");

    foreign::Params copy;

    if (!copy.ParseFromString (params.SerializeAsString()))
        return 0;

    return copy.name() == "foreign" && copy.gain() == 0.5f ? 1 : 0;
}

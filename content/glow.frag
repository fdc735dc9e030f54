#version 120
// Glow, fragment stage: the copied picture plus a soft halo of its bright
// parts. Eight samples around the pixel, alternately one and two steps of
// "ile" (texture units, about one pixel across) out, the vertical step doubled
// because the picture is half as tall as wide, give both the halo and a
// touch of softening for the dithered glass.

uniform sampler2D picture;
uniform float ile;

vec3 brightPart(vec3 colour)
{
    float luminance = dot(colour, vec3(0.3, 0.59, 0.11));
    return colour * smoothstep(0.5, 0.9, luminance);
}

void main()
{
    vec2 centre = gl_TexCoord[0].st;
    vec3 base = texture2D(picture, centre).rgb;
    vec2 step = vec2(ile, ile * 2.0) * 2.5;

    vec3 halo = vec3(0.0);
    vec3 soft = vec3(0.0);
    for (int k = 0; k < 8; ++k) {
        float angle = float(k) * 0.7853982 + 0.3926991;
        float reach = (k == 0 || k == 2 || k == 4 || k == 6) ? 0.6 : 1.6;
        vec3 sample = texture2D(picture, centre + vec2(cos(angle), sin(angle)) * step * reach).rgb;
        halo += brightPart(sample);
        soft += sample;
    }
    vec3 colour = mix(base, soft * 0.125, 0.3) + halo * 0.125 * 0.8;
    gl_FragColor = vec4(colour, 1.0);
}

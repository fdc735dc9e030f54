#version 120
// Glow, fragment stage: the copied picture plus a soft halo of its bright
// parts. Four samples on the diagonals around the pixel, a few steps of "ile"
// (texture units, about one pixel across) out, the vertical step doubled
// because the picture is half as tall as wide, give both the halo and a touch
// of softening for the dithered glass. Few samples keep it cheap on a
// software renderer, where this pass covers most of the screen.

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
    vec2 step = vec2(ile, ile * 2.0) * 2.0;
    vec3 base = texture2D(picture, centre).rgb;
    vec3 a = texture2D(picture, centre + vec2(step.x, step.y)).rgb;
    vec3 b = texture2D(picture, centre + vec2(-step.x, step.y)).rgb;
    vec3 c = texture2D(picture, centre + vec2(step.x, -step.y)).rgb;
    vec3 d = texture2D(picture, centre + vec2(-step.x, -step.y)).rgb;

    vec3 soft = (a + b + c + d) * 0.25;
    vec3 halo = (brightPart(a) + brightPart(b) + brightPart(c) + brightPart(d)) * 0.25;
    gl_FragColor = vec4(mix(base, soft, 0.3) + halo * 0.8, 1.0);
}

#version 110
// Glow, fragment stage: the copied picture, a little softened, with a halo
// around its brightest parts only (neon, gold, highlights: a channel above
// four fifths of full), screened over it so that it never clips. "ile" is
// a texture step of about one pixel across; the vertical step is twice it,
// the picture being half as tall as wide. Four samples on the diagonals 1.5
// pixels out soften the dithered glass and give the halo's core; four on
// the axes 4 pixels out spread it. Each sample falls between texels, so the
// texture's filter averages four of them for it. Nine samples keep it cheap
// on a software renderer, where this pass covers most of the screen.

uniform sampler2D picture;
uniform float ile;

vec3 brightPart(vec3 colour)
{
    float strongest = max(colour.r, max(colour.g, colour.b));
    return colour * smoothstep(0.8, 0.98, strongest);
}

vec3 brightAt(vec2 at)
{
    return brightPart(texture2D(picture, at).rgb);
}

void main()
{
    vec2 centre = gl_TexCoord[0].st;
    vec2 pixel = vec2(ile, ile * 2.0);
    vec3 base = texture2D(picture, centre).rgb;

    vec2 near = pixel * 1.5;
    vec3 a = texture2D(picture, centre + vec2(near.x, near.y)).rgb;
    vec3 b = texture2D(picture, centre + vec2(-near.x, near.y)).rgb;
    vec3 c = texture2D(picture, centre + vec2(near.x, -near.y)).rgb;
    vec3 d = texture2D(picture, centre + vec2(-near.x, -near.y)).rgb;
    vec3 soft = mix(base, (a + b + c + d) * 0.25, 0.25);
    vec3 core = (brightPart(a) + brightPart(b) + brightPart(c) + brightPart(d)) * 0.25;

    vec2 far = pixel * 4.0;
    vec3 ring = brightAt(centre + vec2(far.x, 0.0)) + brightAt(centre - vec2(far.x, 0.0)) +
                brightAt(centre + vec2(0.0, far.y)) + brightAt(centre - vec2(0.0, far.y));

    vec3 halo = core * 0.55 + ring * (0.5 / 4.0);
    gl_FragColor = vec4(1.0 - (1.0 - soft) * (1.0 - halo), 1.0);
}
